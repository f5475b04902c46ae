#pragma once
// Strict number readers and writers for the texts exchanged with FFmpeg and
// ffprobe. The readers accept the whole text or nothing: no blanks, no
// trailing characters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// An optional "+" and one or more decimal digits; fits 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view text);

// An optional "+" or "-" and one or more decimal digits; fits 64 bits.
std::optional<std::int64_t> parse_i64(std::string_view text);

// A decimal number with optional sign, fraction and exponent ("12.5",
// ".5", "5.", "1e3"), or inf, infinity or nan in any letter case.
std::optional<double> parse_f64(std::string_view text);

// Seconds of a time text as FFmpeg reads a duration: "[-][HH:]MM:SS[.m…]"
// or "[-]S+[.m…]" with an optional unit "s", "ms" or "us"
// ("00:01:02.500", "62.5", "62500ms"); none for anything else.
std::optional<double> parse_time_seconds(std::string_view text);

// The shortest decimal that reads back as `value`, never with an exponent
// and without ".0" when whole: 2, 1.5, 0.0000001.
std::string number_text(double value);

}  // namespace tessaline
