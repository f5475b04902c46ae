// The asset table linked into the program against the page it was built
// from: every file, byte for byte, and the script's content-security hash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "assetgen/asset_packer.h"
#include "base/embedded_assets.h"

namespace tessaline {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as binary; a file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each regular file under the page directory must be in the table under "/" plus its relative
// path, with identical bytes. The table may hold no other keys.
TEST(EmbeddedAssets, HoldTheBuiltPageByteForByte) {
    const AssetTable table = embedded_asset_table();
    std::set<std::string> page_keys;
    // std::map iterates in key order. The loop below compares hashes with table.script_hashes by
    // position, so the table is expected to keep that same order.
    std::map<std::string, std::string> script_hashes;  // by key, the table's order
    for (const auto& item : fs::recursive_directory_iterator(TESSALINE_PAGE_DIR)) {
        if (!item.is_regular_file()) continue;
        const std::string key = "/" + fs::relative(item.path(), TESSALINE_PAGE_DIR).generic_string();
        page_keys.insert(key);
        const auto bytes = read_file(item.path());
        auto found = table.get(key);
        ASSERT_TRUE(found.has_value()) << key;
        EXPECT_EQ(*found, bytes) << key;
        // Only keys that is_script_key accepts get a hash; other files are checked byte for byte
        // alone.
        if (is_script_key(key)) script_hashes[key] = csp_sha256(bytes);
    }
    ASSERT_TRUE(page_keys.count("/index.html"));
    std::set<std::string> table_keys;
    for (const AssetEntry& entry : table.iter()) table_keys.emplace(entry.key);
    EXPECT_EQ(table_keys, page_keys);

    ASSERT_EQ(table.script_hashes.size(), script_hashes.size());
    std::size_t i = 0;
    for (const auto& [key, hash] : script_hashes) {
        EXPECT_EQ(table.script_hashes[i].kind, CspHash::Kind::script) << key;
        EXPECT_EQ(table.script_hashes[i++].text, hash) << key;
    }
    EXPECT_TRUE(table.page_hashes.entries.empty());
    // Lookup is case-sensitive: "/INDEX.HTML" is absent even though "/index.html" is present.
    EXPECT_FALSE(table.get("/INDEX.HTML"));
}

}  // namespace
}  // namespace tessaline
