#pragma once
// Packs the built page's files into the form of the embedded asset table:
// brotli-compressed bytes in perfect-hash slot order, plus the script hashes
// for a content-security policy. Used by the build-time generator.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "assetgen/perfect_hash_builder.h"

namespace tessaline {

struct SourceAsset {
    std::string key;  // "/index.html", "/assets/…"
    std::vector<std::uint8_t> bytes;
};

struct PackedAsset {
    std::string key;
    std::vector<std::uint8_t> stored;  // brotli stream
};

struct PackedAssets {
    std::uint64_t seed = 0;
    std::vector<Displacement> displacements;
    std::vector<PackedAsset> entries;        // in slot order
    std::vector<std::string> script_hashes;  // one per script module, in key order
};

// Compresses every file at the best brotli quality and lays the table out.
// Keys must be distinct (std::invalid_argument otherwise).
PackedAssets pack_assets(const std::vector<SourceAsset>& files);

std::vector<std::uint8_t> brotli_compress_best(std::span<const std::uint8_t> bytes);

// "'sha256-{base64 digest}'", the source form of a CSP hash.
std::string csp_sha256(std::span<const std::uint8_t> bytes);

// Whether a key names a script module (".js" or ".mjs").
bool is_script_key(std::string_view key);

}  // namespace tessaline
