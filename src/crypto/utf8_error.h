#pragma once
// Where a byte string stops being UTF-8, in the words the page shows.
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// Nothing for valid UTF-8. Otherwise the first bad spot:
// "invalid utf-8 sequence of {length} bytes from index {offset}" when a byte
// breaks a sequence (length: the maximal well-formed start found there, 1 to
// 3), or "incomplete utf-8 byte sequence from index {offset}" when the bytes
// end inside a sequence that was well-formed so far.
std::optional<std::string> utf8_error_cause(std::string_view bytes);

}  // namespace tessaline
