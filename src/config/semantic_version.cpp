/*
 * Parses and prints semantic versions. parse_semantic_version peels off build metadata after the
 * first '+', then a pre-release after the first '-' of what remains, and requires the rest to be
 * exactly three numeric parts; any failure yields nothing. require_semantic_version turns that
 * nothing into a ConfigError, and to_string rebuilds the text, leaving out empty parts, which the
 * parser never produces.
 */
#include "config/semantic_version.h"

#include <charconv>

#include "config/config_error.h"

namespace tessaline {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A numeric part: digits, no leading zero, fits in 64 bits.
std::optional<std::uint64_t> numeric_part(std::string_view text) {
    // Only "0" itself may start with zero: "0" passes, "01" fails.
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports overflow for values above 2^64 - 1, such as "18446744073709551616", which
    // is then refused.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones of a
// pre-release carry no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // With no dot left, the rest of the text is the last part; a leading, trailing or doubled
        // dot gives an empty part.
        std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty()) return false;
        for (char c : part) {
            bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!ok) return false;
        }
        // Only all-digit parts are checked: "rc.01" fails as a pre-release, but "rc.01x" and the
        // build "b.01" pass.
        if (numeric_without_leading_zero && is_digits(part) && part.size() > 1 && part[0] == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    // '+' is split first because build metadata may contain '-': "1.0.0+b-2" keeps "b-2" as build,
    // not as a pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build_metadata = text.substr(plus + 1);
        if (!valid_identifiers(version.build_metadata, false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = text.substr(dash + 1);
        if (!valid_identifiers(version.pre_release, true)) return std::nullopt;
        text = text.substr(0, dash);
    }
    std::size_t first = text.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    std::size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto major = numeric_part(text.substr(0, first));
    auto minor = numeric_part(text.substr(first + 1, second - first - 1));
    auto patch = numeric_part(text.substr(second + 1));
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

SemanticVersion require_semantic_version(std::string_view text) {
    if (auto version = parse_semantic_version(text)) return *std::move(version);
    throw ConfigError("invalid semantic version \"" + std::string(text) + "\"");
}

std::string to_string(const SemanticVersion& version) {
    std::string text =
        std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
    if (!version.pre_release.empty()) text += "-" + version.pre_release;
    if (!version.build_metadata.empty()) text += "+" + version.build_metadata;
    return text;
}

}  // namespace tessaline
