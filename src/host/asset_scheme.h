#pragma once
// The custom scheme under which the web view loads the page: every request
// is answered from the embedded asset table.
#include <webkit2/webkit2.h>

#include "base/asset_table.h"

namespace tessaline::host {

inline constexpr const char* kScheme = "tessaline";
inline constexpr const char* kOrigin = "tessaline://localhost";

// Registers the scheme on `context`, as secure (so that the page is a secure
// context) and CORS-enabled. `table` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& table);

}  // namespace tessaline::host
