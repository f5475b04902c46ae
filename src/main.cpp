// Tessaline Studio. Command-line arguments change nothing.
#include "host/run.h"

#ifdef TESSALINE_AUTOMATION
#include "host/automation/automation.h"
#endif

int main() {
#ifdef TESSALINE_AUTOMATION
    static tessaline::host::AutomationHooks automation;
    tessaline::host::run(&automation);
#else
    tessaline::host::run(nullptr);
#endif
}
