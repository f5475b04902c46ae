#pragma once
// Child processes: started with posix_spawn, arguments passed one by one with
// no shell, standard input from /dev/null, no descriptor of ours leaked but
// those passed on purpose, and no secret setting handed on (see
// withheld_settings.h).
#include <sys/types.h>

#include <span>
#include <string>
#include <vector>

#include "base/child_slots.h"
#include "base/unique_fd.h"

namespace tessaline {

struct ProcessOutput {
    int exit_code = -1;   // -1 when the child ended by a signal
    int term_signal = 0;  // the signal, when it did
    std::string out;      // standard output, as bytes
    std::string err;      // standard error, as bytes
    bool succeeded() const { return exit_code == 0; }
};

// A started child whose output is collected once the caller has done other
// work meanwhile. Until wait() reads them, the child's writes beyond what
// the pipes hold wait. It is killed when the program ends, by a window
// close or a signal (see leftovers.h) or by a crash or SIGKILL (the kernel's
// parent death signal). Going out of scope without wait() waits all the same, so
// that no child is left unreaped.
class ChildProcess {
public:
    // Starts `program` as run_process does, once a child slot is free
    // (child_slots.h); throws std::system_error when it cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 std::span<const int> passed_fds = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Collects both output streams in full and waits for the child to end.
    // Once only.
    ProcessOutput wait();

private:
    ChildSlot slot_;  // taken before the child starts, given back once it is reaped
    pid_t pid_ = -1;
    UniqueFd out_;
    UniqueFd err_;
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
// exit is collected in the background so that it leaves no zombie, and it
// outlives the program. Standard output and error are inherited. Throws std::system_error as run_process.
void spawn_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace tessaline
