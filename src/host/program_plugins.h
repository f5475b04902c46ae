#pragma once
// The program's four plugins, in the order start-up adds them: link opener,
// dialog, shell, file system. Only the dialog plugin matters to the program:
// its set-up puts the native-dialog service into the application handle
// before any window opens. The page calls none of the plugins' own commands,
// so the other three offer none.
#include <memory>
#include <vector>

#include "host_core/startup.h"

namespace tessaline::host {

std::vector<std::unique_ptr<Plugin>> program_plugins();

}  // namespace tessaline::host
