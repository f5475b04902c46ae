#pragma once
// Child processes: started with posix_spawn, arguments passed one by one with
// no shell, standard input from /dev/null, no descriptor of ours leaked but
// those passed on purpose, and no secret setting handed on (see
// withheld_settings.h).
#include <span>
#include <string>
#include <vector>

namespace tessaline {

struct ProcessOutput {
    int exit_code = -1;   // -1 when the child ended by a signal
    int term_signal = 0;  // the signal, when it did
    std::string out;      // standard output, as bytes
    std::string err;      // standard error, as bytes
    bool succeeded() const { return exit_code == 0; }
};

// Runs `program` (a path, or a bare name looked up in PATH) with `args`,
// collects both output streams in full and waits for it to end. Each of
// `passed_fds` becomes the child's descriptor 3, 4, … in order, so that a
// tool can be pointed at an open file ("/proc/self/fd/3") instead of a name.
// Throws std::system_error when the program cannot be started; its code()
// carries the OS error (os_error_text() gives the display form).
ProcessOutput run_process(const std::string& program, const std::vector<std::string>& args,
                          std::span<const int> passed_fds = {});

// Starts `program` and returns at once, never waiting for it; the child's
// exit is collected in the background so that it leaves no zombie. Standard
// output and error are inherited. Throws std::system_error as run_process.
void spawn_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace tessaline
