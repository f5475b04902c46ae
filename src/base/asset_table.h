#pragma once
// The page's files, embedded brotli-compressed in the program and found
// through a perfect-hash table made at build time.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline {

struct AssetEntry {
    std::string_view key;                  // "/index.html", "/assets/…"
    std::span<const std::uint8_t> stored;  // brotli stream
};

struct CspHash {
    enum class Kind { script, style } kind = Kind::script;
    std::string_view text;  // 'sha256-…'
};

struct PageHashes {
    std::string_view page;
    std::span<const CspHash> hashes;
};

// A perfect-hash map: one seed, displacement pairs, entries in slot order.
template <class Entry>
struct PerfectHashMap {
    std::uint64_t seed = 0;
    std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements;
    std::span<const Entry> entries;

    // The one entry that may hold `key`; nothing when that entry holds
    // another key. Keys compare byte for byte.
    const Entry* find(std::string_view key) const;
};

// The whole of a brotli stream, decompressed; nothing when the bytes are not
// one complete, valid stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored);

// Read-only views of constant data: copying copies references only.
struct AssetTable {
    PerfectHashMap<AssetEntry> assets;
    std::span<const CspHash> script_hashes;
    PerfectHashMap<PageHashes> page_hashes;

    // The entry's bytes, decompressed afresh; nothing when the key is absent
    // or its bytes do not decompress.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
    // Every key with its stored bytes, in slot order.
    std::span<const AssetEntry> iter() const { return assets.entries; }
    // The script hashes, then those of `page`.
    std::vector<CspHash> csp_hashes(std::string_view page) const;
};

}  // namespace tessaline
