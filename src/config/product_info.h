#pragma once
// Who the program is: name, version, authors and description.
#include <string>
#include <string_view>

#include "config/semantic_version.h"

namespace tessaline {

struct ProductInfo {
    std::string name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

// Throws ConfigError if the compiled-in version text fails to parse.
ProductInfo make_product_info();

}  // namespace tessaline
