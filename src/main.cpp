// Tessaline Studio. Command-line arguments change nothing.
#include "base/open_file_limit.h"
#include "commands/markers/marker_key.h"
#include "host/run.h"

#ifdef TESSALINE_AUTOMATION
#include "host/automation/automation.h"
#endif

int main() {
    // Before any thread and any GTK call: WebKit starts its processes with
    // our environment, and the key is no business of theirs.
    tessaline::take_marker_key_setting();
    tessaline::raise_open_file_limit();
#ifdef TESSALINE_AUTOMATION
    static tessaline::host::AutomationHooks automation;
    tessaline::host::run(&automation);
#else
    tessaline::host::run(nullptr);
#endif
}
