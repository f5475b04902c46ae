/*
 * Turns a list of named files into the embedded asset table. pack_assets sends the keys to
 * build_perfect_hash, which picks each file's slot and throws on duplicate keys before anything is
 * compressed. It then stores each file's brotli stream in its slot and adds one CSP hash source
 * per script file, listed in key order.
 */
#include "assetgen/asset_packer.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace tessaline {

std::vector<std::uint8_t> brotli_compress_best(std::span<const std::uint8_t> bytes) {
    // The buffer holds Brotli's worst-case bound plus slack; size goes in as the capacity and
    // comes back as the bytes written, so the resize below trims the buffer to the real stream.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(),
                               bytes.data(), &size, out.data())) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string csp_sha256(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr)) {
        throw std::runtime_error("SHA-256 failed");
    }
    // A 32-byte SHA-256 digest encodes to 44 base64 characters plus the NUL that EVP_EncodeBlock
    // writes, which fits in 65; the returned length leaves out the NUL.
    unsigned char encoded[64 + 1];
    const int length = EVP_EncodeBlock(encoded, digest, static_cast<int>(digest_size));
    return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length)) + "'";
}

bool is_script_key(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

PackedAssets pack_assets(const std::vector<SourceAsset>& files) {
    std::vector<std::string_view> keys;
    keys.reserve(files.size());
    for (const auto& file : files) keys.push_back(file.key);
    PerfectHashLayout layout = build_perfect_hash(keys);

    PackedAssets packed;
    packed.seed = layout.seed;
    packed.displacements = std::move(layout.displacements);
    packed.entries.resize(files.size());
    // slot_of is indexed by input position, which is why keys were gathered in files order;
    // distinct slots mean each entry is written once.
    for (std::size_t i = 0; i < files.size(); ++i) {
        packed.entries[layout.slot_of[i]] = {files[i].key, brotli_compress_best(files[i].bytes)};
    }

    std::vector<const SourceAsset*> scripts;
    for (const auto& file : files) {
        if (is_script_key(file.key)) scripts.push_back(&file);
    }
    // Sorting by key makes the hash list independent of input order: "/b.js" and "/a.mjs" give a's
    // hash first.
    std::sort(scripts.begin(), scripts.end(), [](auto* a, auto* b) { return a->key < b->key; });
    for (const SourceAsset* script : scripts) packed.script_hashes.push_back(csp_sha256(script->bytes));
    return packed;
}

}  // namespace tessaline
