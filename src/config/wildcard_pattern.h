#pragma once
// Shell-style wildcard patterns ("*", "?", "[...]", "\" escapes), matched
// case-sensitively against whole texts such as window labels and scope values.
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

class WildcardPattern {
public:
    // Nothing when the pattern is empty, ends in a lone "\" or leaves a
    // "[" unclosed.
    static std::optional<WildcardPattern> compile(std::string_view text);
    // Throws ConfigError naming the pattern when it does not compile.
    static WildcardPattern require(std::string_view text);

    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }

    bool operator==(const WildcardPattern&) const = default;

private:
    explicit WildcardPattern(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace tessaline
