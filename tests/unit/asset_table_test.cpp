// The embedded asset table: perfect-hash layout, packing and look-up.
#include "base/asset_table.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "assetgen/asset_packer.h"
#include "assetgen/perfect_hash_builder.h"
#include "base/perfect_hash.h"
#include "support/packed_table.h"

namespace tessaline {
namespace {

using testing::bytes;
using testing::PackedTable;

// Seeding std::mt19937 makes the bytes the same on every run; each 32-bit draw is cut to its low
// byte, which leaves data that compression cannot shrink.
std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(generator());
    return out;
}

// The script repeats one line pattern 2000 times, so it packs small, while the set also covers an
// empty file, 70000 random bytes and a key with Chinese characters and a blank.
std::vector<SourceAsset> page_files() {
    std::string script = "console.log('视频打点');\n";
    for (int i = 0; i < 2000; ++i) {
        script += "export const value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    }
    return {
        {"/index.html", bytes("<!doctype html><html><body>视频打点剪辑</body></html>")},
        {"/assets/index-DCcO9BVV.css", bytes("body{color:#fff}")},
        {"/assets/index-DPdeWaqf.js", bytes(script)},
        {"/favicon.svg", bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
        {"/logo.svg", bytes("<svg/>")},
        {"/empty.txt", {}},
        {"/assets/binary.bin", random_bytes(70000, 7)},  // incompressible
        {"/资源/图标 1.svg", bytes("<svg/>")},
    };
}

TEST(PerfectHash, EveryKeyGetsASlotOfItsOwn) {
    // The counts sit around multiples of five, since the table has one displacement per five keys,
    // rounded up: 5 keys give (5 + 4) / 5 = 1, 6 keys give (6 + 4) / 5 = 2.
    for (std::size_t count : {1u, 2u, 5u, 6u, 17u, 100u, 1000u}) {
        std::vector<std::string> names;
        // Stepping by 7919 keeps the names distinct for distinct i, which the builder requires.
        for (std::size_t i = 0; i < count; ++i) names.push_back("/assets/file-" + std::to_string(i * 7919) + ".js");
        std::vector<std::string_view> keys(names.begin(), names.end());
        const PerfectHashLayout layout = build_perfect_hash(keys);
        EXPECT_EQ(layout.displacements.size(), (count + 4) / 5) << count;
        // The set collapses shared slots, so its size equals the key count only when no two keys
        // share a slot.
        EXPECT_EQ(std::set<std::size_t>(layout.slot_of.begin(), layout.slot_of.end()).size(), count) << count;
        for (std::size_t i = 0; i < count; ++i) {
            // Look-up recomputes the slot from the key, seed, displacements and key count alone,
            // and it must land where the builder placed the key.
            EXPECT_EQ(perfect_hash_slot(keys[i], layout.seed, layout.displacements, count), layout.slot_of[i]);
        }
        // The same keys always give the same table: builds are reproducible.
        EXPECT_EQ(build_perfect_hash(keys).seed, layout.seed);
    }
}

TEST(PerfectHash, RefusesDuplicateKeys) {
    std::vector<std::string_view> keys{"/a", "/b", "/a"};
    EXPECT_THROW(build_perfect_hash(keys), std::invalid_argument);
}

TEST(AssetTable, EveryKeyAnswersItsOriginalBytes) {
    const auto files = page_files();
    PackedTable packed(files);
    const AssetTable table = packed.table();
    // Each source file becomes exactly one entry.
    ASSERT_EQ(table.iter().size(), files.size());
    for (const auto& file : files) {
        auto found = table.get(file.key);
        ASSERT_TRUE(found.has_value()) << file.key;
        EXPECT_EQ(*found, file.bytes) << file.key;
    }
    // Entries stand in their slots, stored compressed, never as plain bytes.
    for (const AssetEntry& entry : table.iter()) {
        // Finding an entry's own key must give back the address of that very entry, so every entry
        // sits in the slot its key hashes to.
        EXPECT_EQ(table.assets.find(entry.key), &entry);
        if (entry.key == "/assets/index-DPdeWaqf.js") {
            // files[2] is the repetitive script, which must pack below a quarter of its size.
            EXPECT_LT(entry.stored.size(), files[2].bytes.size() / 4);
        }
    }
}

TEST(AssetTable, KeysMatchByteForByte) {
    PackedTable packed(page_files());
    const AssetTable table = packed.table();
    // The probes differ from real keys only by case, a missing or doubled slash, a trailing blank,
    // a shorter suffix, or being empty or the root.
    for (std::string_view missing : {"/INDEX.HTML", "/Index.html", "/assets/index-dpdewaqf.js", "index.html",
                                     "/index.html ", "/index.htm", "//index.html", "", "/"}) {
        EXPECT_FALSE(table.get(missing).has_value()) << missing;
    }
}

TEST(AssetTable, ACorruptEntryCountsAsAbsent) {
    PackedTable packed(page_files());
    for (auto& entry : packed.packed().entries) {
        // Three kinds of damage to three keys, while the style sheet stays intact to show that one
        // bad entry does not spoil the others.
        if (entry.key == "/index.html") entry.stored.resize(entry.stored.size() / 2);  // truncated
        if (entry.key == "/logo.svg") entry.stored.push_back(0x00);                    // trailing bytes
        if (entry.key == "/favicon.svg") entry.stored.assign(40, 0xFF);                // not brotli
    }
    // table() reads the copied views, not packed_, so they must be refreshed before the damage is
    // seen.
    packed.rebuild();
    const AssetTable table = packed.table();
    EXPECT_FALSE(table.get("/index.html"));
    EXPECT_FALSE(table.get("/logo.svg"));
    EXPECT_FALSE(table.get("/favicon.svg"));
    EXPECT_TRUE(table.get("/assets/index-DCcO9BVV.css"));
}

TEST(AssetTable, AnEmptyTableAnswersNothing) {
    // With no files, (0 + 4) / 5 gives zero displacements.
    PackedTable packed({});
    const AssetTable table = packed.table();
    EXPECT_TRUE(table.iter().empty());
    EXPECT_TRUE(table.assets.displacements.empty());
    for (std::string_view key : {"/index.html", "/", ""}) EXPECT_FALSE(table.get(key)) << key;
    // The default record, as a table without any data, answers nothing too.
    EXPECT_FALSE(AssetTable{}.get("/index.html"));
}

TEST(AssetTable, PageHashesFollowTheScriptHashes) {
    PackedTable packed(page_files());
    AssetTable table = packed.table();
    // The program's table has no page hashes: every page, the empty key
    // included, gets the script hashes alone.
    for (std::string_view page : {"/index.html", "index.html", ""}) {
        auto hashes = table.csp_hashes(page);
        ASSERT_EQ(hashes.size(), 1u) << page;
        EXPECT_EQ(hashes[0].kind, CspHash::Kind::script);
        EXPECT_FALSE(table.page_hashes.find(page));
    }
    // A page with hashes of its own gets them after the script hashes.
    const CspHash style{CspHash::Kind::style, "'sha256-style'"};
    // The span points at `style`, which must stay alive for as long as the table is used.
    const PageHashes own[] = {{"/index.html", {&style, 1}}};
    const std::vector<std::string_view> pages{"/index.html"};
    // Page hashes are looked up through a perfect hash of their own, built over the page keys.
    const PerfectHashLayout layout = build_perfect_hash(pages);
    table.page_hashes = {layout.seed, layout.displacements, own};
    auto hashes = table.csp_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[1].text, "'sha256-style'");
    // A page the page table does not hold falls back to the script hashes alone.
    EXPECT_EQ(table.csp_hashes("/other.html").size(), 1u);
}

TEST(AssetPacker, HashesEveryScriptModuleInKeyOrder) {
    // Only .js and .mjs count as scripts, and they are hashed in key order, so /a.mjs comes before
    // /b.js.
    PackedTable packed({{"/b.js", bytes("b")}, {"/a.mjs", bytes("abc")}, {"/c.css", bytes("c")}});
    const auto& hashes = packed.packed().script_hashes;
    ASSERT_EQ(hashes.size(), 2u);
    // SHA-256("abc") from FIPS 180-2, in base64.
    EXPECT_EQ(hashes[0], "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // The quoted "'sha256-" prefix is 8 characters, the base64 of 32 bytes is 44, and the closing
    // quote is 1, making 53 in total.
    EXPECT_EQ(hashes[0].size(), 53u);
    EXPECT_EQ(hashes[1], csp_sha256(bytes("b")));
    // The packer refuses duplicate keys just as the hash builder does.
    EXPECT_THROW(pack_assets({{"/a", {}}, {"/a", {}}}), std::invalid_argument);
}

}  // namespace
}  // namespace tessaline
