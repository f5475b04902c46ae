#pragma once
// The page's side of the bridge, injected at document start into the
// program's own pages: window.__TESSALINE_IPC__ with invoke and listen.
#include <string>
#include <string_view>

namespace tessaline::host {

// The name of the script message handler that carries the calls.
inline constexpr const char* kIpcHandlerName = "ipc";

std::string ipc_setup_script(std::string_view invoke_key);

}  // namespace tessaline::host
