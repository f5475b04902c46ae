/*
 * Finds, for a set of distinct keys, a seed and one displacement pair per bucket that send the n
 * keys to n distinct slots. hash_key hashes each key under the seed and the keys are grouped into
 * buckets. try_layout then places the buckets, largest first, by searching displacement pairs
 * until displaced_slot gives only free slots. build_perfect_hash retries with seeds derived by
 * mix.
 */
#include "lib/perfect_hash.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>

namespace tessaline {

namespace {

// The finaliser of SplitMix64: every input bit affects every output bit.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Five keys to a bucket keeps the search short and the table small.
constexpr std::size_t kKeysPerBucket = 5;
constexpr std::uint64_t kFirstSeed = 0x7E55A11E5EEDull;
constexpr int kSeedAttempts = 1000;

// Buckets hold about five keys each: 12 keys give (12 + 4) / 5 = 3 buckets.
bool try_layout(std::span<const std::string_view> keys, std::uint64_t seed, PerfectHashLayout& out) {
    const std::size_t n = keys.size();
    const std::size_t bucket_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;
    std::vector<KeyHashes> hashes;
    hashes.reserve(n);
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
        hashes.push_back(hash_key(keys[i], seed));
        buckets[hashes.back().bucket % bucket_count].push_back(i);
    }
    // Largest buckets first: they are the hardest to place.
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    // Every field of `out` is reset here, so a failed attempt leaves nothing behind for the next
    // seed.
    std::vector<bool> taken(n, false);
    out.seed = seed;
    out.displacements.assign(bucket_count, {0, 0});
    out.slot_of.assign(n, 0);
    std::vector<std::size_t> slots;
    for (std::size_t b : order) {
        const auto& members = buckets[b];
        bool placed = false;
        // d1 and d2 each run from 0 to n - 1, so a bucket can take up to n * n tries; the first
        // pair that fits is kept.
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                slots.clear();
                bool fits = true;
                for (std::size_t key : members) {
                    std::size_t slot = displaced_slot(hashes[key], {d1, d2}, n);
                    // A slot must be free in the table and not already chosen by another member of
                    // this bucket.
                    if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
                        fits = false;
                        break;
                    }
                    slots.push_back(slot);
                }
                if (!fits) continue;
                for (std::size_t i = 0; i < members.size(); ++i) {
                    taken[slots[i]] = true;
                    out.slot_of[members[i]] = slots[i];
                }
                out.displacements[b] = {d1, d2};
                placed = true;
            }
        }
        if (!placed) return false;
    }
    return true;
}

}  // namespace

KeyHashes hash_key(std::string_view key, std::uint64_t seed) {
    // Folding the length into the start tells apart keys whose zero-padded tails match, such as
    // "a" and "a" followed by a NUL.
    std::uint64_t h = mix(seed ^ (key.size() * 0xD6E8FEB86659FD93ull));
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, key.data() + i, 8);
        h = mix(h ^ word);
    }
    if (i < key.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, key.data() + i, key.size() - i);
        h = mix(h ^ word);
    }
    const std::uint64_t second = mix(h ^ 0xC2B2AE3D27D4EB4Full);
    return {static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(h),
            static_cast<std::uint32_t>(second)};
}

PerfectHashLayout build_perfect_hash(std::span<const std::string_view> keys) {
    // Equal keys would get equal hashes and could never be given different slots, so duplicates
    // are refused before any search.
    if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
        throw std::invalid_argument("duplicate key in perfect-hash table");
    }
    PerfectHashLayout layout;
    // An empty set needs no buckets, so the layout carries only the first seed.
    if (keys.empty()) {
        layout.seed = kFirstSeed;
        return layout;
    }
    std::uint64_t seed = kFirstSeed;
    for (int attempt = 0; attempt < kSeedAttempts; ++attempt, seed = mix(seed)) {
        if (try_layout(keys, seed, layout)) return layout;
    }
    throw std::runtime_error("no perfect-hash layout found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace tessaline
