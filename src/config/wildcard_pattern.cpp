#include "config/wildcard_pattern.h"

#include <fnmatch.h>

#include "config/config_error.h"

namespace tessaline {

namespace {

// fnmatch reads a malformed pattern literally; refuse it instead so that a
// typo cannot silently turn into a different rule.
bool well_formed(std::string_view text) {
    if (text.empty() || text.find('\0') != std::string_view::npos) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            if (++i == text.size()) return false;
        } else if (text[i] == '[') {
            std::size_t j = i + 1;
            if (j < text.size() && (text[j] == '!' || text[j] == '^')) ++j;
            if (j < text.size() && text[j] == ']') ++j;  // a leading "]" is a member
            while (j < text.size() && text[j] != ']') ++j;
            if (j == text.size()) return false;
            i = j;
        }
    }
    return true;
}

}  // namespace

std::optional<WildcardPattern> WildcardPattern::compile(std::string_view text) {
    if (!well_formed(text)) return std::nullopt;
    return WildcardPattern(std::string(text));
}

WildcardPattern WildcardPattern::require(std::string_view text) {
    if (auto pattern = compile(text)) return *std::move(pattern);
    throw ConfigError("invalid wildcard pattern \"" + std::string(text) + "\"");
}

bool WildcardPattern::matches(std::string_view text) const {
    // A text with a NUL byte could only match up to the NUL.
    if (text.find('\0') != std::string_view::npos) return false;
    return fnmatch(text_.c_str(), std::string(text).c_str(), 0) == 0;
}

}  // namespace tessaline
