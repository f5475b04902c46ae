/*
 * Requires the origin as a prefix and a boundary right after it: a rest that starts ":8080/" or
 * ".example/" fails.
 */
#include "host_core/page_origin.h"

namespace tessaline {

bool is_own_page_address(std::string_view address, std::string_view origin) {
    if (!address.starts_with(origin)) return false;
    const std::string_view rest = address.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace tessaline
