/*
 * Searches for a perfect-hash layout over n keys. Keys hashed with a seed fall into buckets of
 * about five. Each bucket, largest first, takes the first displacement pair (d1, d2) that sends
 * all its keys to free, distinct slots. If any bucket finds no pair, the seed is dropped and the
 * next one, from mix_hash_bits, is tried, up to kSeedAttempts times. Duplicate keys are refused up
 * front because they could never get slots of their own.
 */
#include "assetgen/perfect_hash_builder.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>

namespace tessaline {

namespace {

// Five keys to a bucket keeps the search short and the table small.
constexpr std::size_t kKeysPerBucket = 5;
constexpr std::uint64_t kFirstSeed = 0x7E55A11E5EEDull;
constexpr int kSeedAttempts = 1000;

bool try_layout(std::span<const std::string_view> keys, std::uint64_t seed, PerfectHashLayout& out) {
    const std::size_t n = keys.size();
    // Rounds up: 12 keys give 3 buckets, 5 keys give 1.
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
    // A stable sort keeps equal-size buckets in index order, so the same keys and seed always give
    // the same layout.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    std::vector<bool> taken(n, false);
    out.seed = seed;
    out.displacements.assign(bucket_count, {0, 0});
    out.slot_of.assign(n, 0);
    std::vector<std::size_t> slots;
    for (std::size_t b : order) {
        const auto& members = buckets[b];
        bool placed = false;
        // Up to n*n pairs per bucket, d2 varying fastest; the first pair that fits wins.
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                slots.clear();
                bool fits = true;
                for (std::size_t key : members) {
                    std::size_t slot = displaced_slot(hashes[key], {d1, d2}, n);
                    // A slot must be free of earlier buckets and not repeat within this bucket;
                    // taken is only updated once the whole bucket fits, so a rejected pair leaves
                    // no trace.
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
        // One unplaceable bucket ends this seed; the partial out is reset by the next attempt's
        // assign calls.
        if (!placed) return false;
    }
    return true;
}

}  // namespace

PerfectHashLayout build_perfect_hash(std::span<const std::string_view> keys) {
    if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
        throw std::invalid_argument("duplicate key in perfect-hash table");
    }
    PerfectHashLayout layout;
    // An empty key list needs no search and gets the first seed with empty vectors.
    if (keys.empty()) {
        layout.seed = kFirstSeed;
        return layout;
    }
    std::uint64_t seed = kFirstSeed;
    // The seed advances only after a failed attempt, so the search always starts from kFirstSeed.
    for (int attempt = 0; attempt < kSeedAttempts; ++attempt, seed = mix_hash_bits(seed)) {
        if (try_layout(keys, seed, layout)) return layout;
    }
    throw std::runtime_error("no perfect-hash layout found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace tessaline
