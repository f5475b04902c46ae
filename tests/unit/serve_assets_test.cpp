// Serving the web view's requests from the asset table.
#include <gtest/gtest.h>

#include "host_core/asset_serving.h"
#include "host_core/page_origin.h"
#include "support/packed_table.h"

namespace tessaline {
namespace {

using testing::bytes;
using testing::PackedTable;

// The origin the page is served from; a request for any other origin gets the page.
constexpr std::string_view kOrigin = "tessaline://localhost";

// The page holds non-ASCII text, so the served bytes must match it in UTF-8.
const std::string kPage = "<!DOCTYPE html>\n<html><body>视频打点剪辑</body></html>";
const std::string kStyle = "body{color:red}";
// Nothing in it looks like markup, so its extension alone decides its type.
const std::string kScript = "import './x.js';";
// Begins like an HTML comment: served by its extension all the same.
const std::string kIcon = "<!-- icon --><svg xmlns=\"http://www.w3.org/2000/svg\"/>";

// Keys begin with "/" as asset_key_of produces them; about.html and docs/index.html are there to
// be reached only by the fall-backs.
std::vector<SourceAsset> page_files() {
    return {{"/index.html", bytes(kPage)},
            {"/assets/index-DCcO9BVV.css", bytes(kStyle)},
            {"/assets/index-DPdeWaqf.js", bytes(kScript)},
            {"/favicon.svg", bytes(kIcon)},
            {"/logo.svg", bytes("<svg/>")},
            {"/about.html", bytes("<p>about</p>")},
            {"/docs/index.html", bytes("<p>docs</p>")}};
}

// Bodies are byte vectors; this turns one into a string for comparison and failure output.
std::string text(const std::vector<std::uint8_t>& body) { return {body.begin(), body.end()}; }

TEST(ServeAssets, RequestsFindTheirAssetOrThePage) {
    PackedTable packed(page_files());
    const AssetTable table = packed.table();
    struct Case {
        std::string url;
        std::string body;
        std::string type;
    };
    // Every request answers 200 because a miss falls back to the page while it exists; in "#a?b"
    // the fragment starts at "#", so "?b" belongs to it and the key is still the script.
    const Case cases[] = {
        {"tessaline://localhost", kPage, "text/html"},
        {"tessaline://localhost/", kPage, "text/html"},
        {"tessaline://localhost/index.html", kPage, "text/html"},
        {"tessaline://localhost/assets/index-DPdeWaqf.js?v=3#top", kScript, "text/javascript"},
        {"tessaline://localhost/assets/index-DPdeWaqf.js#a?b", kScript, "text/javascript"},
        // Another letter case misses: the page, typed by its content.
        {"tessaline://localhost/ASSETS/INDEX-DPDEWAQF.JS", kPage, "text/html"},
        // A folder: no key, no ".html", no "index.html" below it.
        {"tessaline://localhost/assets/", kPage, "text/html"},
        // Encoded and doubled separators separate pieces like "/".
        {"tessaline://localhost/assets%2Findex-DCcO9BVV.css", kStyle, "text/css"},
        {"tessaline://localhost/assets%5Cindex-DCcO9BVV.css", kStyle, "text/css"},
        {"tessaline://localhost/assets//index-DCcO9BVV.css", kStyle, "text/css"},
        {"tessaline://localhost/./assets/./index-DCcO9BVV.css", kStyle, "text/css"},
        {"tessaline://localhost/favicon.svg", kIcon, "image/svg+xml"},
        // The fall-backs: ".html" appended, then "/index.html".
        {"tessaline://localhost/about", "<p>about</p>", "text/html"},
        {"tessaline://localhost/docs", "<p>docs</p>", "text/html"},
        {"tessaline://localhost/docs/", "<p>docs</p>", "text/html"},
        // ".." stays a piece of the key, so it never reaches another file.
        {"tessaline://localhost/docs/../about.html", kPage, "text/html"},
        // Another origin has no path here.
        {"https://example.com/assets/index-DPdeWaqf.js", kPage, "text/html"},
        {"tessaline://localhost.evil/assets/index-DPdeWaqf.js", kPage, "text/html"},
    };
    for (const Case& c : cases) {
        const AssetResponse response = serve_asset(table, c.url, kOrigin);
        EXPECT_EQ(response.status, 200) << c.url;
        EXPECT_EQ(text(response.body), c.body) << c.url;
        EXPECT_EQ(response.content_type, c.type) << c.url;
        // Each answer carries the origin as allow_origin, the page fall-back included.
        EXPECT_EQ(response.allow_origin, kOrigin) << c.url;
    }
}

TEST(ServeAssets, PagePathsAndKeys) {
    // Path "" or "/" becomes "index.html" and a trailing slash is dropped; escapes decode to UTF-8
    // with invalid bytes as U+FFFD, while a lone "%" or an escape that is not hexadecimal stays
    // literal.
    const std::pair<std::string_view, std::string_view> paths[] = {
        {"tessaline://localhost", "index.html"},
        {"tessaline://localhost/", "index.html"},
        {"tessaline://localhost//", ""},
        {"tessaline://localhost/a/b/", "a/b"},
        {"tessaline://localhost/%E8%A7%86%E9%A2%91.svg", "视频.svg"},
        {"tessaline://localhost/%FFx", "\xEF\xBF\xBDx"},  // not UTF-8: U+FFFD
        {"tessaline://localhost/100%", "100%"},
        {"tessaline://localhost/%zz", "%zz"},
        {"other://x/y", "index.html"},
    };
    for (const auto& [url, path] : paths) EXPECT_EQ(page_path_of(url, kOrigin), path) << url;

    // Keys gain a leading "/"; doubled slashes and backslashes become one "/", "." pieces go, ".."
    // is kept as a piece, and an empty path gives "/".
    const std::pair<std::string_view, std::string_view> keys[] = {
        {"index.html", "/index.html"},
        {"assets//x.js", "/assets/x.js"},
        {"a\\b", "/a/b"},
        {"./a/./b", "/a/b"},
        {"a/../b", "/a/../b"},
        {"/", "/"},
        {"", "/"},
    };
    for (const auto& [path, key] : keys) EXPECT_EQ(asset_key_of(path), key) << path;
}

TEST(ServeAssets, ContentTypes) {
    // The body "x" matches no signature, so the extension alone decides.
    const auto none = bytes("x");
    // Only lowercase extensions are known: "a.CSS", unknown ones such as ".wasm" and
    // "archive.tar.gz" all get "text/html", while a bare "css" is typed as that extension.
    const std::pair<std::string_view, std::string_view> by_extension[] = {
        {"a.css", "text/css"},
        {"a.less", "text/css"},
        {"a.sass", "text/css"},
        {"a.styl", "text/css"},
        {"a.js", "text/javascript"},
        {"a.mjs", "text/javascript"},
        {"a.html", "text/html"},
        {"a.svg", "image/svg+xml"},
        {"a.json", "application/json"},
        {"a.jsonld", "application/ld+json"},
        {"a.csv", "text/csv"},
        {"a.ico", "image/vnd.microsoft.icon"},
        {"a.mp4", "video/mp4"},
        {"a.rtf", "application/rtf"},
        {"a.txt", "text/plain"},
        {"a.bin", "application/octet-stream"},
        {"a.CSS", "text/html"},
        {"a.wasm", "text/html"},
        {"css", "text/css"},
        {"archive.tar.gz", "text/html"},
    };
    for (const auto& [path, type] : by_extension) EXPECT_EQ(content_type_of(path, none), type) << path;

    // Known signatures come first, except for SVG images.
    EXPECT_EQ(content_type_of("a.css", bytes("\x89PNG\r\n\x1A\n....")), "image/png");
    EXPECT_EQ(content_type_of("a.js", bytes("  <!doctype html>")), "text/html");
    EXPECT_EQ(content_type_of("a.svg", bytes("<!DOCTYPE html>")), "image/svg+xml");
    // "<b>" is taken as an HTML tag, while "<bold>" is not, leaving the extension to decide.
    EXPECT_EQ(content_type_of("a.js", bytes("<b>")), "text/html");
    EXPECT_EQ(content_type_of("a.js", bytes("<bold>")), "text/javascript");
    // A byte-order mark says only "text": the extension decides.
    EXPECT_EQ(content_type_of("a.css", bytes("\xEF\xBB\xBF"
                                             "body{}")),
              "text/css");
}

TEST(ServeAssets, WithoutThePageTheAnswerIsAnError) {
    // No index.html, so there is nothing to fall back to.
    PackedTable packed({{"/assets/index-DPdeWaqf.js", bytes(kScript)}});
    const AssetTable table = packed.table();
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"tessaline://localhost", "asset not found: index.html"},
        {"tessaline://localhost/missing.css", "asset not found: missing.css"},
        {"tessaline://localhost/a/%FF", "asset not found: a/\xEF\xBF\xBD"},
    };
    // Each miss is a 500 with a plain-text body naming the decoded path, and still carries the
    // origin.
    for (const auto& [url, body] : cases) {
        const AssetResponse response = serve_asset(table, url, kOrigin);
        EXPECT_EQ(response.status, 500) << url;
        EXPECT_EQ(response.content_type, "text/plain") << url;
        EXPECT_EQ(response.allow_origin, kOrigin) << url;
        EXPECT_EQ(text(response.body), body) << url;
    }
    // An asset that is present is served as usual.
    EXPECT_EQ(serve_asset(table, "tessaline://localhost/assets/index-DPdeWaqf.js", kOrigin).status, 200);
}

TEST(ServeAssets, PagesGoOutAsText) {
    // Invalid UTF-8 in the page: each bad byte must go out as U+FFFD.
    std::string broken = "<!DOCTYPE html><p>\xFF\xFE</p>";
    PackedTable packed({{"/index.html", bytes(broken)}, {"/data.bin", bytes("\xFF\xFE")}});
    const AssetTable table = packed.table();
    EXPECT_EQ(text(serve_asset(table, "tessaline://localhost/", kOrigin).body),
              "<!DOCTYPE html><p>\xEF\xBF\xBD\xEF\xBF\xBD</p>");
    // Other assets keep their bytes.
    EXPECT_EQ(text(serve_asset(table, "tessaline://localhost/data.bin", kOrigin).body), "\xFF\xFE");
}

// The bridge goes to the program's own pages, however their path is
// written, and to nothing else.
TEST(PageOrigin, OwnPagesAreTheOriginWithAnyPath) {
    // The host must be exactly "localhost", with no port or longer name, followed by the end, "/",
    // "?" or "#"; the origin appearing inside another address, or an empty address, does not
    // count.
    const std::pair<const char*, bool> cases[] = {
        {"tessaline://localhost", true},
        {"tessaline://localhost/", true},
        {"tessaline://localhost/index.html", true},
        {"tessaline://localhost/some/deep/path", true},
        {"tessaline://localhost//x", true},
        {"tessaline://localhost?view=1", true},
        {"tessaline://localhost#top", true},
        {"tessaline://localhost.example/", false},
        {"tessaline://localhost:8080/", false},
        {"tessaline://localhostx", false},
        {"tessaline://other/", false},
        {"http://localhost/", false},
        {"data:text/html,tessaline://localhost/", false},
        {"", false},
    };
    for (const auto& [address, own] : cases) {
        EXPECT_EQ(is_own_page_address(address, "tessaline://localhost"), own) << address;
    }
}

}  // namespace
}  // namespace tessaline
