#pragma once
// Everything the program compiles in, gathered once at start-up: the
// configuration, the product identity, the page's assets, the permission
// tables and the window icon. Plain values only: the context may be built
// on one thread and moved to another.
#include "base/asset_table.h"
#include "config/app_config.h"
#include "config/permission_checker.h"
#include "config/product_info.h"
#include "config/window_icon.h"

namespace tessaline {

struct AppContext {
    AppConfig app_config;
    AssetTable asset_table;  // as start-up made it; the page's asset source
    ProductInfo product_info;
    PermissionChecker permissions;  // the manifests and the compiled grants
    WindowIcon window_icon;
    // No script is added to the page to expose the plugins as globals.
};

// Throws ConfigError (a std::runtime_error) only if a compiled-in text fails
// to parse, which the shipped texts never do.
AppContext build_app_context(AssetTable assets);

}  // namespace tessaline
