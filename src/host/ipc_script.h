#pragma once
// The page's side of the bridge, injected at document start into the top
// frame, where it sets up for the program's own pages only: window.__TESSALINE_IPC__ with invoke and listen.
#include <string>
#include <string_view>

namespace tessaline::host {

// The name of the script message handler that carries the calls.
inline constexpr const char* kIpcHandlerName = "ipc";

// The script for the pages under `origin`; it sets nothing up in any other
// document. `cut_off`: the page replaces one whose web process died while
// calls of it were still unanswered.
std::string ipc_setup_script(std::string_view invoke_key, std::string_view origin, bool cut_off = false);

}  // namespace tessaline::host
