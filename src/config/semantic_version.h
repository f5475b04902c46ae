#pragma once
// Semantic versions ("MAJOR.MINOR.PATCH[-PRE][+BUILD]").
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;     // empty: none
    std::string build_metadata;  // empty: none

    bool operator==(const SemanticVersion&) const = default;
};

// Nothing when `text` is not a valid semantic version.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Throws ConfigError naming the text when it does not parse.
SemanticVersion require_semantic_version(std::string_view text);

std::string to_string(const SemanticVersion& version);

}  // namespace tessaline
