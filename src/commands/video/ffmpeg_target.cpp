// Reading a NormalizeTarget from its object or five-element array form, with
// the JSON reader's causes.
#include <array>
#include <limits>
#include <string>

#include "base/command_error.h"
#include "base/json_text.h"
#include "commands/args.h"
#include "commands/video/video_records.h"

namespace tessaline {

namespace {

using json = nlohmann::json;

// This order is both the element order of the array form and the index that read_field switches
// on, so reordering it changes both.
constexpr std::array<const char*, 5> kFieldKeys{"width", "height", "fpsNum", "fpsDen", "ensureAudio"};

std::uint32_t read_u32(const json& value) {
    if (!value.is_number_integer()) throw ArgumentError(invalid_type_cause(value, "u32"));
    // Unsigned values only need the upper bound, while signed ones must also be non-negative: -1
    // fails, and so does 4294967296.
    const bool fits =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
            : value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (!fits) throw ArgumentError("invalid value: " + describe_json_value(value) + ", expected u32");
    // Once the check above passes, a signed value is non-negative, so reading it as uint64 keeps
    // its value exactly.
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

bool read_bool(const json& value) {
    if (!value.is_boolean()) throw ArgumentError(invalid_type_cause(value, "a boolean"));
    return value.get<bool>();
}

// Reads field `index` (in kFieldKeys order) into the target.
void read_field(NormalizeTarget& target, std::size_t index, const json& value) {
    switch (index) {
        case 0:
            target.width = read_u32(value);
            break;
        case 1:
            target.height = read_u32(value);
            break;
        case 2:
            target.fpsNum = read_u32(value);
            break;
        case 3:
            target.fpsDen = read_u32(value);
            break;
        // Index 4 and any higher index land here; the callers only pass indexes below
        // kFieldKeys.size().
        default:
            target.ensureAudio = read_bool(value);
            break;
    }
}

NormalizeTarget read_array(const json& items) {
    NormalizeTarget target;
    const std::size_t count = items.size();
    // Elements are read before the length is checked, so in [1, "x"] the type of "x" is reported
    // rather than the length 2.
    for (std::size_t i = 0; i < count && i < kFieldKeys.size(); ++i) read_field(target, i, items[i]);
    if (count < kFieldKeys.size()) {
        throw ArgumentError("invalid length " + std::to_string(count) +
                            ", expected struct NormalizeTarget with 5 elements");
    }
    // With six elements, the first five are read and checked first, then "invalid length 6" is
    // raised.
    if (count > kFieldKeys.size()) {
        throw ArgumentError("invalid length " + std::to_string(count) + ", expected fewer elements in array");
    }
    return target;
}

NormalizeTarget read_object(const json& object) {
    NormalizeTarget target;
    std::array<bool, 5> seen{};
    // The object keeps its keys in byte order: the first bad entry in that
    // order is the one reported.
    for (const auto& [key, value] : object.items()) {
        // Keys outside kFieldKeys are ignored.
        for (std::size_t i = 0; i < kFieldKeys.size(); ++i) {
            if (key != kFieldKeys[i]) continue;
            read_field(target, i, value);
            seen[i] = true;
        }
    }
    // Missing fields are checked only after every present value has been read, so a wrongly typed
    // value is reported before a missing field, in kFieldKeys order.
    for (std::size_t i = 0; i < kFieldKeys.size(); ++i) {
        if (!seen[i]) throw ArgumentError(std::string("missing field `") + kFieldKeys[i] + "`");
    }
    return target;
}

}  // namespace

NormalizeTarget read_normalize_target(const json& value) {
    if (value.is_array()) return read_array(value);
    if (value.is_object()) return read_object(value);
    // A number, string, boolean or null is rejected here with its type named.
    throw ArgumentError(invalid_type_cause(value, "struct NormalizeTarget"));
}

}  // namespace tessaline
