#pragma once
// Answers the web view's requests under the program's own origin from the
// embedded asset table: path normalisation, fall-backs and content types.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/asset_table.h"

namespace tessaline {

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::string allow_origin;  // the Access-Control-Allow-Origin header
    std::vector<std::uint8_t> body;
};

// `origin` is the custom scheme's origin without a trailing "/", e.g.
// "tessaline://localhost". Every request that reaches the program gets an
// answer: the asset, a fall-back page, or status 500 "asset not found: …".
AssetResponse serve_asset(const AssetTable& table, std::string_view url, std::string_view origin);

// The steps of serving, exposed for tests.
// The page path of a request URL: "" becomes "index.html"; no leading "/".
std::string page_path_of(std::string_view url, std::string_view origin);
// "/" + the path's pieces (split at "/" and "\", empty and "." pieces dropped).
std::string asset_key_of(std::string_view page_path);
// The content type from the page path and the leading bytes of the body.
std::string content_type_of(std::string_view page_path, std::span<const std::uint8_t> body);

}  // namespace tessaline
