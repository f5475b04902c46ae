/*
 * Reads integers, decimals and FFmpeg-style durations from text, taking the whole text or nothing,
 * and writes doubles back as plain decimals. The small helpers check a text's shape first, so the
 * library readers (from_chars, and strtod_l in the C locale) only see text already known to match;
 * strtod alone would also take leading blanks, hex or a valid prefix of a longer text.
 * parse_time_seconds splits on colons and reads each field with parse_u32, and it shares the
 * C-locale strtod with parse_f64.
 */
#include "commands/video/ffmpeg_numbers.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace tessaline {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!is_digit(c)) return false;
    }
    return true;
}

bool equals_ignoring_case(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only `text` is lowered, so `word` must be passed in lower case: "INF" matches "inf", but
        // a `word` of "INF" would match nothing.
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    }
    return true;
}

// Counts the run of digits starting at `from`; 0 when `from` is at or past the end.
std::size_t count_digits(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && is_digit(text[end])) ++end;
    return end - from;
}

// Digits with an optional point (digits on at least one side), then an
// optional exponent.
bool is_decimal_number(std::string_view text) {
    const std::size_t int_digits = count_digits(text, 0);
    std::size_t i = int_digits;
    std::size_t frac_digits = 0;
    if (i < text.size() && text[i] == '.') {
        frac_digits = count_digits(text, i + 1);
        i += 1 + frac_digits;
    }
    // Rejects a bare point or an empty text; ".5" and "5." pass, with 1 digit on one side.
    if (int_digits + frac_digits == 0) return false;
    if (i == text.size()) return true;
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // The exponent needs at least one digit after its optional sign: "1e3" passes, "1e" and "1e+"
    // do not.
    return all_digits(text.substr(i));
}

// strtod in the C locale: the program's locale may use a decimal comma.
double c_locale_strtod(const std::string& text) {
    // Created once, on the first call, and shared by later calls.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // The text was already checked to be a number, so the end pointer is not needed.
    return strtod_l(text.c_str(), nullptr, c_locale);
}

}  // namespace

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    // from_chars takes no "+", so it is stripped here; a lone "+" leaves an empty text, which
    // all_digits refuses.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (!all_digits(text)) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value above 32 bits, such as "4294967296", comes back as result_out_of_range and gives
    // none.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (!all_digits(text)) return std::nullopt;
    // Read the magnitude unsigned so that the lowest value fits too.
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The magnitude of the lowest value, 9223372036854775808, is one more than max; negating
        // it as an int64 would overflow, so it maps straight to min.
        if (magnitude > max + 1) return std::nullopt;
        return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > max) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parse_f64(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    const double sign = negative ? -1.0 : 1.0;
    // The sign is kept for infinity: "-Inf" gives negative infinity.
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    // NaN drops any sign.
    if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (!is_decimal_number(body)) return std::nullopt;
    // The sign was stripped before the check, so it is applied afterwards; "-0" gives -0.0.
    return sign * c_locale_strtod(std::string(body));
}

std::optional<double> parse_time_seconds(std::string_view text) {
    // Only "-" is taken as a sign; a leading "+" ends the whole part at once and leaves an empty
    // field, which fails.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // For "00:01:02.500ms", whole is "00:01:02" and rest is ".500ms"; with no other character,
    // find gives npos and whole is all of it.
    const std::size_t whole_end = std::min(text.find_first_not_of("0123456789:"), text.size());
    std::string_view whole = text.substr(0, whole_end);
    std::string_view rest = text.substr(whole_end);

    // Whole seconds, or "[HH:]MM:SS": hours of any length, minutes and
    // seconds of one or two digits below 60.
    std::vector<std::string_view> fields;
    // An empty field, as in "1::2" or ":5", stays in the list and later fails all_digits.
    for (std::size_t colon; (colon = whole.find(':')) != std::string_view::npos; whole.remove_prefix(colon + 1)) {
        fields.push_back(whole.substr(0, colon));
    }
    fields.push_back(whole);
    if (fields.size() > 3) return std::nullopt;
    double seconds = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto value = all_digits(fields[i]) ? parse_u32(fields[i]) : std::nullopt;
        const bool hours = fields.size() == 3 && i == 0;
        // One field takes any length ("90" is 90 s); with two or three, minutes and seconds need
        // at most 2 digits and a value below 60.
        if (!value || (fields.size() > 1 && !hours && (fields[i].size() > 2 || *value >= 60))) return std::nullopt;
        // For "00:01:02" this gives 0, then 0*60+1 = 1, then 1*60+2 = 62.
        seconds = seconds * 60 + *value;
    }

    if (!rest.empty() && rest.front() == '.') {
        const std::size_t digits = count_digits(rest, 1);
        // ".500" adds 0.5; a bare "." adds nothing.
        if (digits > 0) seconds += c_locale_strtod("0." + std::string(rest.substr(1, digits)));
        rest.remove_prefix(1 + digits);
    }
    // The unit test is case-sensitive and exact: "62500ms" gives 62500 * 0.001 = 62.5, while
    // "62500MS" gives none.
    double unit = 1;
    if (rest == "ms") {
        unit = 0.001;
    } else if (rest == "us") {
        unit = 0.000001;
    } else if (!rest.empty() && rest != "s") {
        return std::nullopt;
    }
    // The sign covers the whole time: "-1:00" gives -60.
    return (negative ? -seconds : seconds) * unit;
}

std::string number_text(double value) {
    // parse_f64 compares without case, so "NaN", "inf" and "-inf" all read back.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Fixed notation without a precision is the shortest round-trip form.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    (void)ec;
    return std::string(buffer, end);
}

}  // namespace tessaline
