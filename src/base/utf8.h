#pragma once
// The one UTF-8 decoder: validation, the page's words for where a byte string
// stops being UTF-8, and Unicode white space.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// The UTF-8 sequence that starts at some position of a byte string.
struct Utf8Sequence {
    // The maximal well-formed prefix (Unicode table 3-7: no overlong forms,
    // surrogates or code points past U+10FFFF); 0 when the first byte cannot
    // start a sequence.
    std::size_t length = 0;
    bool complete = false;    // the prefix is a whole code point
    char32_t code_point = 0;  // when complete
};

Utf8Sequence read_utf8_sequence(std::string_view bytes, std::size_t at);

// Nothing for valid UTF-8. Otherwise the first bad spot:
// "invalid utf-8 sequence of {length} bytes from index {offset}" when a byte
// breaks a sequence (length: the maximal well-formed start found there, 1 to
// 3), or "incomplete utf-8 byte sequence from index {offset}" when the bytes
// end inside a sequence that was well-formed so far.
std::optional<std::string> utf8_error_cause(std::string_view bytes);

// The text without leading and trailing Unicode white space (White_Space=yes).
std::string_view trim_unicode_space(std::string_view text);

}  // namespace tessaline
