/*
 * Turns a request URL into an answer from the asset table. page_path_of cuts off the query, the
 * fragment and the origin, then percent-decodes the rest. asset_key_of normalises the path into a
 * "/"-rooted key, and serve_asset tries that key and its fall-backs in turn. content_type_of types
 * the body by its leading bytes first and by its extension second. An HTML body found in the table
 * is rewritten as valid UTF-8 before it is sent.
 */
#include "host_core/asset_serving.h"

#include <array>
#include <cctype>
#include <optional>

#include "base/hex_digit.h"
#include "base/json_text.h"

namespace tessaline {

namespace {

// "%XY" becomes the byte; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%": "%41" at the end decodes, but "%4" at the end stays
        // as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_digit_value(text[i + 1]);
            const int low = hex_digit_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // For example, "%2F" becomes "/". Decoding comes before asset_key_of splits the
                // path, so an encoded slash also separates pieces.
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return bytes;
}

bool starts_with_ci(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view pattern) {
    // at never exceeds the size in the one caller, so the subtraction cannot wrap.
    if (bytes.size() - at < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The byte is upper-cased and the pattern is not, so every pattern must already be upper
        // case.
        if (std::toupper(bytes[at + i]) != static_cast<unsigned char>(pattern[i])) return false;
    }
    return true;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view pattern) {
    if (bytes.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (bytes[i] != static_cast<unsigned char>(pattern[i])) return false;
    }
    return true;
}

// The HTML patterns of the WHATWG MIME sniffing rules: after leading
// white space, a tag name (any case) followed by a blank or ">".
bool looks_like_html(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::string_view, 17> kTags{
        "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
        "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
    std::size_t at = 0;
    while (at < bytes.size() &&
           (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\f'))
        ++at;
    for (std::string_view tag : kTags) {
        if (!starts_with_ci(bytes, at, tag)) continue;
        const std::size_t end = at + tag.size();
        // The tag must be followed by a blank or ">" inside the body. "<BODY>" fails the "<B"
        // entry on the "O" and then matches "<BODY". A tag at the very end of the body never
        // matches.
        if (end < bytes.size() && (bytes[end] == ' ' || bytes[end] == '>')) return true;
    }
    return false;
}

// Signatures of well-known binary and markup formats; text/plain for a bare
// byte-order mark, which the caller does not take.
std::optional<std::string_view> sniff(std::span<const std::uint8_t> bytes) {
    using namespace std::string_view_literals;
    // HTML is tried first, so a body that passes looks_like_html is HTML whatever follows.
    if (looks_like_html(bytes)) return "text/html";
    if (starts_with(bytes, "<?xml"sv)) return "text/xml";
    if (starts_with(bytes, "%PDF-"sv)) return "application/pdf";
    // A bare byte-order mark gives text/plain, which content_type_of ignores, leaving the choice
    // to the extension.
    if (starts_with(bytes, "\xEF\xBB\xBF"sv) || starts_with(bytes, "\xFE\xFF"sv) || starts_with(bytes, "\xFF\xFE"sv))
        return "text/plain";
    if (starts_with(bytes, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
    if (starts_with(bytes, "\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv)) return "image/gif";
    // Checks a tag at a fixed offset, only when the body is long enough to hold it.
    const auto at = [&](std::size_t offset, std::string_view tag) {
        return bytes.size() >= offset + tag.size() &&
               std::string_view(reinterpret_cast<const char*>(bytes.data()) + offset, tag.size()) == tag;
    };
    // A RIFF container is WebP only with "WEBP" at byte 8.
    if (starts_with(bytes, "RIFF"sv) && at(8, "WEBP")) return "image/webp";
    if (starts_with(bytes, "\x00\x00\x01\x00"sv)) return "image/x-icon";
    // Any body with "ftyp" at byte 4 is typed video/mp4.
    if (at(4, "ftyp")) return "video/mp4";
    if (starts_with(bytes, "\x1A\x45\xDF\xA3"sv)) return "video/webm";
    if (starts_with(bytes, "wOFF"sv)) return "font/woff";
    if (starts_with(bytes, "wOF2"sv)) return "font/woff2";
    if (starts_with(bytes, "OTTO"sv)) return "font/otf";
    if (starts_with(bytes, "\x00\x01\x00\x00"sv)) return "font/ttf";
    if (starts_with(bytes, "\0asm"sv)) return "application/wasm";
    if (starts_with(bytes, "\x1F\x8B\x08"sv)) return "application/gzip";
    if (starts_with(bytes, "PK\x03\x04"sv)) return "application/zip";
    return std::nullopt;
}

std::string_view type_of_extension(std::string_view page_path) {
    // Everything after the last dot of the whole path is the extension. A path without a dot is
    // compared whole, so "data" falls to the default.
    const std::size_t dot = page_path.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? page_path : page_path.substr(dot + 1);
    if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
    if (ext == "js" || ext == "mjs") return "text/javascript";
    if (ext == "html") return "text/html";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "json") return "application/json";
    if (ext == "jsonld") return "application/ld+json";
    if (ext == "csv") return "text/csv";
    if (ext == "ico") return "image/vnd.microsoft.icon";
    if (ext == "mp4") return "video/mp4";
    if (ext == "rtf") return "application/rtf";
    if (ext == "txt") return "text/plain";
    if (ext == "bin") return "application/octet-stream";
    // Unknown or missing extensions default to text/html: "a.tar.gz" gives "gz" and so text/html.
    return "text/html";
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

std::string page_path_of(std::string_view url, std::string_view origin) {
    // The query and the fragment go first, so "?" or "#" never reach the key.
    url = url.substr(0, url.find_first_of("?#"));
    // A URL that does not start with the origin yields an empty path, and so index.html.
    std::string_view path = url.starts_with(origin) ? url.substr(origin.size()) : std::string_view{};
    // Only one trailing slash is removed.
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = lossy_utf8(percent_decode(path));
    // The bare origin or origin + "/" both end up empty here and so give "index.html".
    if (decoded.empty()) return "index.html";
    // One leading slash goes: origin + "/a/b.js" gives "a/b.js".
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

std::string asset_key_of(std::string_view page_path) {
    std::string key;
    std::size_t start = 0;
    // The "<=" lets the last piece after the final separator be handled. For example,
    // "a//./b\c.js" gives "/a/b/c.js", and "" gives "/".
    while (start <= page_path.size()) {
        std::size_t end = page_path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = page_path.size();
        const std::string_view piece = page_path.substr(start, end - start);
        if (!piece.empty() && piece != ".") {
            key += '/';
            key += piece;
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

std::string content_type_of(std::string_view page_path, std::span<const std::uint8_t> body) {
    // SVG skips sniffing. An SVG starting with "<?xml" would otherwise come out as text/xml.
    if (!page_path.ends_with(".svg")) {
        if (auto sniffed = sniff(body); sniffed && *sniffed != "text/plain") return std::string(*sniffed);
    }
    return std::string(type_of_extension(page_path));
}

AssetResponse serve_asset(const AssetTable& table, std::string_view url, std::string_view origin) {
    const std::string page_path = page_path_of(url, origin);
    const std::string key = asset_key_of(page_path);
    AssetResponse response;
    // The allowed origin is set on every response, the 500 included.
    response.allow_origin = std::string(origin);

    std::string hit_key;
    std::optional<std::vector<std::uint8_t>> bytes;
    // The fall-backs are tried in this order. For example, key "/about" tries "/about",
    // "/about.html" and "/about/index.html", then the root "/index.html".
    for (std::string candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        bytes = table.get(candidate);
        if (bytes) {
            hit_key = std::move(candidate);
            break;
        }
    }
    if (!bytes) {
        // 500 comes only when even "/index.html" is missing from the table.
        response.status = 500;
        response.content_type = "text/plain";
        response.body = bytes_of("asset not found: " + page_path);
        return response;
    }
    // The hit key decides the rewrite, not the request: "/about" served from "/about.html" is made
    // valid UTF-8 too.
    if (hit_key.ends_with(".html")) {
        const std::string text =
            lossy_utf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        bytes = bytes_of(text);
    }
    // The type follows the requested path, not the hit key. For example, "app/x.js" served by the
    // "/index.html" fall-back is sniffed as text/html when that page starts with a doctype;
    // without a tag that matches it is typed text/javascript.
    response.content_type = content_type_of(page_path, *bytes);
    response.body = std::move(*bytes);
    return response;
}

}  // namespace tessaline
