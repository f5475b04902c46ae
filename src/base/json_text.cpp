/*
 * Text helpers for answers. It checks and repairs UTF-8 using read_utf8_sequence, dumps JSON with
 * invalid UTF-8 replaced, and describes a value's type for argument errors.
 */
#include "base/json_text.h"

#include <charconv>
#include <cmath>

#include "base/utf8.h"

namespace tessaline {

namespace {

std::string shortest_number(double value) {
    char buffer[64];
    // to_chars without a format gives the shortest round-trip form, which always fits in 64 bytes.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
}

}  // namespace

// The bytes are valid exactly when utf8_error_cause finds nothing.
bool is_valid_utf8(std::string_view bytes) { return !utf8_error_cause(bytes); }

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence sequence = read_utf8_sequence(bytes, i);
        // A complete sequence is copied unchanged, whatever its length.
        if (sequence.complete) {
            out.append(bytes.substr(i, sequence.length));
            i += sequence.length;
        } else {
            out += "\xEF\xBF\xBD";
            // An invalid sequence becomes one U+FFFD and skips its reported length, or one byte
            // when that length is 0, so the loop always advances.
            i += sequence.length == 0 ? 1 : sequence.length;
        }
    }
    return out;
}

std::string encode_json(const nlohmann::json& value) {
    // nlohmann writes NaN and infinities as null and doubles in their
    // shortest round-trip form.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string encode_json(const nlohmann::ordered_json& value) {
    // The same settings for ordered_json, which keeps object keys in insertion order.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string describe_json_value(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case nlohmann::json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case nlohmann::json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case nlohmann::json::value_t::number_float: {
            std::string text = shortest_number(value.get<double>());
            // A float with an integral value gains ".0" so that it reads as floating point. For
            // example, 2.0 prints as "2" and becomes "2.0". Texts containing '.', 'e', 'E' or 'n'
            // (as in inf and nan) are left as they are.
            if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case nlohmann::json::value_t::string:
            // dump quotes the string and applies JSON escapes, with invalid UTF-8 replaced.
            return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        case nlohmann::json::value_t::binary:
            return "byte array";
        case nlohmann::json::value_t::discarded:
            break;
    }
    // Discarded values fall through to the generic "value".
    return "value";
}

}  // namespace tessaline
