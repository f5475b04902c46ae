/*
 * Gathers the compiled-in tables into one AppContext. The permission manifests and command grants
 * are moved into the PermissionChecker that will check them.
 */
#include "config/app_context.h"

namespace tessaline {

AppContext build_app_context(AssetTable assets) {
    AppConfig config = make_app_config();
    ProductInfo product = make_product_info();
    PermissionManifests manifests = make_permission_manifests();
    CommandGrants grants = make_command_grants();
    return AppContext{
        .app_config = std::move(config),
        .asset_table = assets,
        .product_info = std::move(product),
        .permissions = PermissionChecker(std::move(manifests), std::move(grants)),
        .window_icon = default_window_icon(),
    };
}

}  // namespace tessaline
