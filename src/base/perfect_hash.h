#pragma once
// Hash-and-displace perfect hashing: a key hashes to a bucket and two
// values; the bucket's displacement pair turns those into the key's one slot.
// The look-up runs in the program; the builder (tools/assetgen) when it is built.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace tessaline {

using Displacement = std::pair<std::uint32_t, std::uint32_t>;

struct KeyHashes {
    std::uint32_t bucket;  // reduced modulo the number of displacement pairs
    std::uint32_t f1;
    std::uint32_t f2;
};

KeyHashes hash_key(std::string_view key, std::uint64_t seed);

// The finaliser of SplitMix64: every input bit affects every output bit.
std::uint64_t mix_hash_bits(std::uint64_t x);

// The slot of a key among `slot_count` slots, given its bucket's pair.
inline std::size_t displaced_slot(const KeyHashes& h, Displacement d, std::size_t slot_count) {
    const std::uint64_t mixed = std::uint64_t(d.first) * h.f1 + d.second + h.f2;
    return static_cast<std::size_t>(mixed % slot_count);
}

// The slot that `key` may occupy; nothing for an empty table.
inline std::optional<std::size_t> perfect_hash_slot(std::string_view key, std::uint64_t seed,
                                                    std::span<const Displacement> displacements,
                                                    std::size_t slot_count) {
    if (displacements.empty() || slot_count == 0) return std::nullopt;
    const KeyHashes h = hash_key(key, seed);
    return displaced_slot(h, displacements[h.bucket % displacements.size()], slot_count);
}

}  // namespace tessaline
