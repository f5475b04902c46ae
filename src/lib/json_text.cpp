/*
 * Checks and repairs UTF-8, and writes JSON text and the value descriptions used in argument
 * errors. utf8_sequence measures one sequence: is_valid_utf8 requires every sequence to be
 * complete, while lossy_utf8 puts one U+FFFD in place of each broken prefix. encode_json writes
 * compact JSON, and describe_json_value names a value's type along with its text.
 */
#include "lib/json_text.h"

#include <charconv>
#include <cmath>

namespace tessaline {

namespace {

// Length of the maximal well-formed prefix of a UTF-8 sequence starting at
// bytes[i], or 0 when bytes[i] cannot start one. `complete` tells whether the
// whole sequence is there.
std::size_t utf8_sequence(std::string_view bytes, std::size_t i, bool& complete) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    complete = false;
    std::size_t need = 0;
    // The range of the first continuation byte narrows for four lead bytes: E0 and F0 refuse
    // overlong forms, ED refuses the surrogate range, and F4 refuses anything above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 < 0x80) {
        complete = true;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, C0, C1, and F5 and above never begin a sequence.
        return 0;
    }
    std::size_t length = 1;
    for (std::size_t k = 0; k < need; ++k) {
        // Text that ends inside a sequence yields the bytes read so far, with complete still
        // false.
        if (i + length >= bytes.size()) return length;
        const auto b = static_cast<unsigned char>(bytes[i + length]);
        const unsigned char low = k == 0 ? lo : 0x80;
        const unsigned char high = k == 0 ? hi : 0xBF;
        if (b < low || b > high) return length;
        ++length;
    }
    complete = true;
    return length;
}

std::string shortest_number(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        bool complete = false;
        const std::size_t length = utf8_sequence(bytes, i, complete);
        if (!complete) return false;
        i += length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        bool complete = false;
        const std::size_t length = utf8_sequence(bytes, i, complete);
        if (complete) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // A byte that can't start a sequence gives length 0, so the step of 1 keeps the loop
            // moving. Otherwise the whole broken prefix becomes one U+FFFD; for example, E2 82 41
            // gives U+FFFD then "A".
            i += length == 0 ? 1 : length;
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
            // A float with no fraction prints like an integer, so 3.0 gets its ".0" back. "inf"
            // and "nan" contain an "n" and are left as they are.
            if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case nlohmann::json::value_t::string:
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
    return "value";
}

}  // namespace tessaline
