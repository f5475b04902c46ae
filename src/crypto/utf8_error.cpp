#include "crypto/utf8_error.h"

namespace tessaline {

namespace {

struct LeadByte {
    std::size_t continuation_count;  // 0 for ASCII; nothing valid has more than 3
    unsigned char second_low;        // allowed range of the second byte
    unsigned char second_high;
};

// Unicode table 3-7: the second byte's range depends on the lead byte, which
// rules out overlong forms, surrogates and code points past U+10FFFF.
std::optional<LeadByte> classify(unsigned char b) {
    if (b < 0x80) return LeadByte{0, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return LeadByte{1, 0x80, 0xBF};
    if (b == 0xE0) return LeadByte{2, 0xA0, 0xBF};
    if (b == 0xED) return LeadByte{2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return LeadByte{2, 0x80, 0xBF};
    if (b == 0xF0) return LeadByte{3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return LeadByte{3, 0x80, 0xBF};
    if (b == 0xF4) return LeadByte{3, 0x80, 0x8F};
    return std::nullopt;
}

std::string invalid(std::size_t length, std::size_t offset) {
    return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(offset);
}

}  // namespace

std::optional<std::string> utf8_error_cause(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = classify(static_cast<unsigned char>(bytes[i]));
        if (!lead) return invalid(1, i);
        std::size_t length = 1;
        for (std::size_t k = 0; k < lead->continuation_count; ++k, ++length) {
            if (i + length >= bytes.size()) {
                return "incomplete utf-8 byte sequence from index " + std::to_string(i);
            }
            const auto b = static_cast<unsigned char>(bytes[i + length]);
            const unsigned char low = k == 0 ? lead->second_low : 0x80;
            const unsigned char high = k == 0 ? lead->second_high : 0xBF;
            if (b < low || b > high) return invalid(length, i);
        }
        i += length;
    }
    return std::nullopt;
}

}  // namespace tessaline
