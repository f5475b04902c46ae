#pragma once
// Runs a piece of a test in a forked child and collects what it wrote and
// how it ended: for code that ends the process itself.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace tessaline::testing {

struct ChildOutcome {
    int exit_status = -1;  // -1 when the child ended by a signal
    int signal = 0;        // the signal that ended it, if one did
    int pid = 0;
    std::string out;
    std::string err;
};

inline std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// The child's standard output and error go to temporary files so that
// neither pipe can fill up while the parent waits.
inline ChildOutcome run_in_child(const std::function<void()>& body) {
    char out_name[] = "/tmp/tessaline-child-out-XXXXXX";
    char err_name[] = "/tmp/tessaline-child-err-XXXXXX";
    const int out_fd = ::mkstemp(out_name);
    const int err_fd = ::mkstemp(err_name);
    ::unlink(out_name);
    ::unlink(err_name);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        body();
        std::fflush(nullptr);
        ::_exit(0);
    }
    ChildOutcome outcome;
    outcome.pid = pid;
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ::lseek(out_fd, 0, SEEK_SET);
    ::lseek(err_fd, 0, SEEK_SET);
    outcome.out = read_all(out_fd);
    outcome.err = read_all(err_fd);
    ::close(out_fd);
    ::close(err_fd);
    return outcome;
}

}  // namespace tessaline::testing
