/*
 * Assembles the program's identity from compiled-in constants; the version text is parsed here, so
 * a malformed one throws ConfigError.
 */
#include "config/product_info.h"

#include "config/app_config.h"

namespace tessaline {

ProductInfo make_product_info() {
    return ProductInfo{
        .name = kProductName,
        .version = require_semantic_version(std::string(kVersionText)),
        .authors = "tessaline",
        .description = "Tessaline Studio - 视频打点剪辑桌面工具",
        .package_name = "tessaline-studio",
    };
}

}  // namespace tessaline
