#pragma once
// The program's start-up: everything from the application builder to the
// event loop. Never returns: the process ends with 0 when the window is
// closed and with 101 when start-up fails.
#include "host/web_view_hooks.h"

namespace tessaline::host {

// `hooks`: null for the program; the automation test build passes its own.
[[noreturn]] void run(WebViewHooks* hooks);

}  // namespace tessaline::host
