#include "config/absolute_url.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "config/config_error.h"

namespace tessaline {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7f.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool valid_host(std::string_view host) {
    if (host.empty()) return false;
    // Only letters, digits, '-' and '.' pass, so user info with '@' and bracketed IPv6 hosts are
    // refused.
    return std::ranges::all_of(host, [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

bool valid_path(std::string_view path) {
    // Spaces, control bytes and every non-ASCII byte, UTF-8 included, make the path invalid.
    return std::ranges::none_of(path, [](unsigned char c) { return c <= 0x20 || c >= 0x7f; });
}

// Every scheme other than "https" gets 80; callers reach this only after the scheme is checked.
std::uint16_t default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

}  // namespace

std::optional<AbsoluteUrl> parse_absolute_url(std::string_view text) {
    AbsoluteUrl url;
    std::size_t separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    url.scheme = lower(text.substr(0, separator));
    if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
    std::string_view rest = text.substr(separator + 3);

    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (!valid_path(url.path)) return std::nullopt;

    // The first colon splits the authority; in "h:80:90" the digits "80:90" fail because
    // from_chars stops at the second colon.
    std::size_t colon = authority.find(':');
    url.host = lower(authority.substr(0, colon));
    if (!valid_host(url.host)) return std::nullopt;
    url.port = default_port(url.scheme);
    if (colon != std::string_view::npos) {
        std::string_view digits = authority.substr(colon + 1);
        unsigned port = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // from_chars takes no sign and reports overflow as an error. Together with the end check
        // and the range test, this refuses "", "+80", "80x", "0" and "70000".
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
            return std::nullopt;
        url.port = static_cast<std::uint16_t>(port);
    }
    return url;
}

AbsoluteUrl require_absolute_url(std::string_view text) {
    if (auto url = parse_absolute_url(text)) return *std::move(url);
    throw ConfigError("invalid URL \"" + std::string(text) + "\"");
}

std::string to_string(const AbsoluteUrl& url) {
    std::string text = url.scheme + "://" + url.host;
    if (url.port != default_port(url.scheme)) text += ":" + std::to_string(url.port);
    return text + url.path;
}

}  // namespace tessaline
