#pragma once
// Builds the layout that the perfect-hash look-up (base/perfect_hash.h)
// reads; runs when the program is built.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/perfect_hash.h"

namespace tessaline {

struct PerfectHashLayout {
    std::uint64_t seed = 0;
    std::vector<Displacement> displacements;
    // slot_of[i]: the slot of the i-th key given to the builder.
    std::vector<std::size_t> slot_of;
};

// Finds a seed and displacements that put every key in a slot of its own.
// Deterministic: the same keys give the same layout. Keys must be distinct
// (std::invalid_argument otherwise).
PerfectHashLayout build_perfect_hash(std::span<const std::string_view> keys);

}  // namespace tessaline
