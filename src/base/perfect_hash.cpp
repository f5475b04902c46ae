/*
 * Turns a key and a seed into a bucket index and two values, f1 and f2, which displaced_slot
 * combines with the bucket's displacement pair; each step of the hash passes through
 * mix_hash_bits.
 */
#include "base/perfect_hash.h"

#include <cstring>

namespace tessaline {

std::uint64_t mix_hash_bits(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

KeyHashes hash_key(std::string_view key, std::uint64_t seed) {
    // The last partial word is zero-padded, so the length is folded into the start value to keep
    // apart keys that differ only by trailing zero bytes.
    std::uint64_t h = mix_hash_bits(seed ^ (key.size() * 0xD6E8FEB86659FD93ull));
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, key.data() + i, 8);
        h = mix_hash_bits(h ^ word);
    }
    if (i < key.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, key.data() + i, key.size() - i);
        h = mix_hash_bits(h ^ word);
    }
    // The bucket and f1 split one 64-bit value, so f2 comes from one more mix.
    const std::uint64_t second = mix_hash_bits(h ^ 0xC2B2AE3D27D4EB4Full);
    return {static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(second)};
}

}  // namespace tessaline
