// The three parsers behind the compiled-in texts: semantic versions, the
// development address and the window wildcard patterns.
#include <gtest/gtest.h>

#include "config/absolute_url.h"
#include "config/config_error.h"
#include "config/semantic_version.h"
#include "config/wildcard_pattern.h"

namespace tessaline {
namespace {

TEST(SemanticVersion, ParsesValidVersions) {
    struct Case {
        const char* text;
        SemanticVersion expected;
    };
    const Case cases[] = {
        {"0.1.5", {0, 1, 5, "", ""}},
        {"10.20.30", {10, 20, 30, "", ""}},
        {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
        {"1.0.0-x-y-z.0", {1, 0, 0, "x-y-z.0", ""}},
        {"1.0.0+build.007", {1, 0, 0, "", "build.007"}},
        {"1.2.3-rc.1+sha.5114f85", {1, 2, 3, "rc.1", "sha.5114f85"}},
        {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
    };
    // Each version must also print back exactly as written, build metadata included.
    // 18446744073709551615 is 2^64 − 1, the largest value the major number accepts.
    for (const Case& c : cases) {
        auto parsed = parse_semantic_version(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        EXPECT_EQ(to_string(*parsed), c.text);
    }
}

TEST(SemanticVersion, RejectsMalformedVersions) {
    // These are refused: leading zeros in numbers or in a numeric pre-release part, empty or
    // non-ASCII identifiers, surrounding spaces, a missing part, and 2^64, one past the limit.
    for (const char* text :
         {"", "0.1", "0.1.5.0", "v0.1.5", "01.1.5", "0.01.5", "0.1.05", "0.1.5-", "0.1.5+", "0.1.5-01", "0.1.5-a..b",
          "0.1.5-é", "0.1.5 ", " 0.1.5", "0.1.x", "-1.0.0", "18446744073709551616.0.0", "1..5"}) {
        EXPECT_FALSE(parse_semantic_version(text)) << text;
    }
    // require_semantic_version throws ConfigError where parse_semantic_version returns nothing.
    EXPECT_THROW(require_semantic_version("0.1"), ConfigError);
    EXPECT_EQ(require_semantic_version("0.1.5"), (SemanticVersion{0, 1, 5, "", ""}));
}

TEST(AbsoluteUrl, ParsesHttpAddresses) {
    struct Case {
        const char* text;
        AbsoluteUrl expected;
        const char* canonical;
    };
    const Case cases[] = {
        {"http://localhost:1420", {"http", "localhost", 1420, "/"}, "http://localhost:1420/"},
        {"HTTP://LocalHost:1420/app/", {"http", "localhost", 1420, "/app/"}, "http://localhost:1420/app/"},
        {"https://127.0.0.1", {"https", "127.0.0.1", 443, "/"}, "https://127.0.0.1/"},
        {"http://dev.example:80/x", {"http", "dev.example", 80, "/x"}, "http://dev.example/x"},
    };
    // Parsing lowercases scheme and host, supplies "/" for a missing path and fills in the default
    // port (443 for https). Printing omits a port equal to its scheme's default, so :80 disappears
    // for http while :1420 stays.
    for (const Case& c : cases) {
        auto parsed = parse_absolute_url(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        EXPECT_EQ(to_string(*parsed), c.canonical);
    }
}

TEST(AbsoluteUrl, RejectsRelativeAndMalformedAddresses) {
    // Refused: relative and scheme-less forms, schemes other than http(s), an empty host, empty,
    // zero, signed or out-of-range ports, spaces, and user info.
    for (const char* text : {"", "localhost:1420", "//localhost", "ftp://host/", "file:///etc/passwd", "http://",
                             "http://:1420", "http://host:", "http://host:0", "http://host:65536", "http://host:-1",
                             "http://host:+80", "http://ho st/", "http://host/a b", "http://user@host/"}) {
        EXPECT_FALSE(parse_absolute_url(text)) << text;
    }
    EXPECT_THROW(require_absolute_url("localhost"), ConfigError);
}

TEST(WildcardPattern, MatchesWholeLabelsCaseSensitively) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // Patterns match the whole text and are case-sensitive: * matches any run, including an empty
    // one ("mailto:" passes) and one containing "/" or "?"; ? matches one character; [..] and
    // [!..] are classes; a backslash makes the next character literal.
    const Case cases[] = {
        {"main", "main", true},        {"main", "Main", false},      {"main", "mai", false},
        {"main", "", false},           {"main", "main2", false},     {"main", " main", false},
        {"main", "xmain", false},      {"main*", "main2", true},     {"ma?n", "mawn", true},
        {"[mn]ain", "nain", true},     {"[!m]ain", "main", false},   {"https://*", "https://a/b?c", true},
        {"mailto:*", "mailto:", true}, {"tel:*", "telnet:x", false}, {"\\*", "*", true},
        {"\\*", "a", false},
    };
    for (const Case& c : cases) {
        auto pattern = WildcardPattern::compile(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " vs " << c.text;
    }
    // The view is six bytes long with an embedded NUL, and matching covers all six, so it is not
    // cut short at the NUL.
    EXPECT_FALSE(WildcardPattern::require("main").matches(std::string_view("main\0x", 6)));
}

TEST(WildcardPattern, RefusesMalformedPatterns) {
    // Refused: empty pattern, unclosed class, trailing backslash, and empty class. "[]]" compiles
    // because a "]" right after "[" counts as a class member.
    for (const char* text : {"", "[main", "main\\", "[!", "[]"}) EXPECT_FALSE(WildcardPattern::compile(text)) << text;
    EXPECT_TRUE(WildcardPattern::compile("[]]"));
    EXPECT_THROW(WildcardPattern::require("[main"), ConfigError);
}

}  // namespace
}  // namespace tessaline
