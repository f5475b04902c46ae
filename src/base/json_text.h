#pragma once
// JSON encoding of answers and text helpers shared by the commands.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tessaline {

// Encodes an answer: numbers in their shortest round-trip form, non-finite
// numbers as null, invalid UTF-8 in strings replaced by U+FFFD.
std::string encode_json(const nlohmann::json& value);
std::string encode_json(const nlohmann::ordered_json& value);

// Text with every invalid UTF-8 sequence replaced by U+FFFD (one per maximal
// subpart, as decoders on the web do).
std::string lossy_utf8(std::string_view bytes);

// Whether the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The JSON reader's description of a value that has the wrong type:
// "string \"2\"", "integer `5`", "floating point `1.5`", "boolean `true`",
// "null", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

}  // namespace tessaline
