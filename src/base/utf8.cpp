/*
 * Decodes UTF-8 one sequence at a time and builds validation and trimming on that single step.
 * read_utf8_sequence classifies the lead byte, checks each continuation byte against its allowed
 * range and returns the longest well-formed prefix. utf8_error_cause walks the string with it and
 * turns the first short prefix into the page's error text. trim_unicode_space uses it from both
 * ends to drop white space.
 */
#include "base/utf8.h"

namespace tessaline {

namespace {

// One row per kind of lead byte; a byte that cannot lead any sequence gets no row, and classify
// answers nothing for it.
struct LeadByte {
    std::size_t continuation_count;  // 0 for ASCII; nothing valid has more than 3
    unsigned char second_low;        // allowed range of the second byte
    unsigned char second_high;
    unsigned char payload_mask;  // the code point's bits in the lead byte
};

// Unicode table 3-7: the second byte's range depends on the lead byte, which
// rules out overlong forms, surrogates and code points past U+10FFFF.
std::optional<LeadByte> classify(unsigned char b) {
    if (b < 0x80) return LeadByte{0, 0, 0, 0x7F};
    if (b >= 0xC2 && b <= 0xDF) return LeadByte{1, 0x80, 0xBF, 0x1F};
    if (b == 0xE0) return LeadByte{2, 0xA0, 0xBF, 0x0F};
    if (b == 0xED) return LeadByte{2, 0x80, 0x9F, 0x0F};
    if (b >= 0xE1 && b <= 0xEF) return LeadByte{2, 0x80, 0xBF, 0x0F};
    if (b == 0xF0) return LeadByte{3, 0x90, 0xBF, 0x07};
    if (b >= 0xF1 && b <= 0xF3) return LeadByte{3, 0x80, 0xBF, 0x07};
    if (b == 0xF4) return LeadByte{3, 0x80, 0x8F, 0x07};
    return std::nullopt;
}

std::string invalid(std::size_t length, std::size_t offset) {
    return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(offset);
}

bool is_unicode_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

}  // namespace

// Expects at to be inside bytes, since the lead byte is read unchecked. Each accepted continuation
// byte shifts six payload bits into the code point: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 with
// length 2.
Utf8Sequence read_utf8_sequence(std::string_view bytes, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(bytes[at]);
    const auto lead = classify(b0);
    if (!lead) return {};
    Utf8Sequence sequence{1, false, static_cast<char32_t>(b0 & lead->payload_mask)};
    for (std::size_t k = 0; k < lead->continuation_count; ++k) {
        // Running out of bytes and meeting a byte out of range both return the prefix so far, with
        // complete still false; the callers tell the two apart by the length.
        if (at + sequence.length >= bytes.size()) return sequence;
        const auto b = static_cast<unsigned char>(bytes[at + sequence.length]);
        const unsigned char low = k == 0 ? lead->second_low : 0x80;
        const unsigned char high = k == 0 ? lead->second_high : 0xBF;
        if (b < low || b > high) return sequence;
        sequence.code_point = (sequence.code_point << 6) | (b & 0x3F);
        ++sequence.length;
    }
    sequence.complete = true;
    return sequence;
}

std::optional<std::string> utf8_error_cause(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence sequence = read_utf8_sequence(bytes, i);
        if (sequence.complete) {
            i += sequence.length;
        } else if (sequence.length == 0) {
            return invalid(1, i);
        } else if (i + sequence.length >= bytes.size()) {
            return "incomplete utf-8 byte sequence from index " + std::to_string(i);
        } else {
            return invalid(sequence.length, i);
        }
    }
    return std::nullopt;
}

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Sequence sequence = read_utf8_sequence(text, begin);
        if (!sequence.complete || !is_unicode_space(sequence.code_point)) break;
        begin += sequence.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const Utf8Sequence sequence = read_utf8_sequence(text, start);
        if (!sequence.complete || sequence.length != end - start || !is_unicode_space(sequence.code_point)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace tessaline
