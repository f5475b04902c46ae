#pragma once
// Which addresses are the program's own pages: the ones that get the bridge.
#include <string_view>

namespace tessaline {

// Whether `address` lies under `origin` ("tessaline://localhost"), however
// its path is written: the bare origin, "/", any path, a query or a fragment.
// "tessaline://localhost.example/" or "tessaline://localhost:8080/" are other
// origins.
bool is_own_page_address(std::string_view address, std::string_view origin);

}  // namespace tessaline
