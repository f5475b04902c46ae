#pragma once
// A parsed absolute http(s) URL, such as the development server's address.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

struct AbsoluteUrl {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // lower case
    std::uint16_t port = 0;
    std::string path;  // "/" when the text has none

    bool operator==(const AbsoluteUrl&) const = default;
};

// Nothing unless `text` is "http://" or "https://", a host name, an optional
// ":port" (1-65535) and an optional path starting with "/".
std::optional<AbsoluteUrl> parse_absolute_url(std::string_view text);

// Throws ConfigError naming the text when it does not parse.
AbsoluteUrl require_absolute_url(std::string_view text);

std::string to_string(const AbsoluteUrl& url);

}  // namespace tessaline
