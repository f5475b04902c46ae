#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/leftovers.h"
#include "base/unique_fd.h"
#include "base/withheld_settings.h"

extern char** environ;

namespace tessaline {

namespace {

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Children start with an empty signal mask, whatever the spawning thread
// blocks. Ignored signals are inherited on purpose: with SIGPIPE ignored (GTK
// does so), an FFmpeg still running when the window closes finishes its file
// instead of dying at its next write to our closed pipes.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t empty;
        sigemptyset(&empty);
        posix_spawnattr_setsigmask(&attributes_, &empty);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

constexpr int kPipeRoom = 1 << 20;

[[noreturn]] void throw_os(int code, const char* what) { throw std::system_error(code, std::generic_category(), what); }

std::pair<UniqueFd, UniqueFd> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw_os(errno, "pipe");
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Our environment without the settings that stay with this program.
std::vector<char*> child_environment() {
    std::vector<char*> kept;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        const std::string_view name = variable.substr(0, variable.find('='));
        if (std::find(kWithheldVariables.begin(), kWithheldVariables.end(), name) == kWithheldVariables.end()) {
            kept.push_back(*entry);
        }
    }
    kept.push_back(nullptr);
    return kept;
}

std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts the child with the given descriptors on 0, 1 and 2 (-1: inherit),
// `passed_fds` on 3, 4, … and every other descriptor closed.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd,
            std::span<const int> passed_fds = {}) {
    for (const auto& arg : args) {
        if (arg.find('\0') != std::string::npos) throw_os(EINVAL, "argument");
    }
    if (program.find('\0') != std::string::npos) throw_os(EINVAL, "program");
    FileActions actions;
    if (in_fd >= 0) posix_spawn_file_actions_adddup2(actions.get(), in_fd, STDIN_FILENO);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(actions.get(), out_fd, STDOUT_FILENO);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(actions.get(), err_fd, STDERR_FILENO);
    // Copies above the target numbers first, so that no dup2 overwrites a
    // descriptor still to be passed, and none is already at its target
    // (a dup2 onto itself would keep close-on-exec).
    const int first_closed = 3 + static_cast<int>(passed_fds.size());
    std::vector<UniqueFd> lifted;
    for (std::size_t i = 0; i < passed_fds.size(); ++i) {
        lifted.emplace_back(::fcntl(passed_fds[i], F_DUPFD_CLOEXEC, first_closed));
        if (!lifted.back()) throw_os(errno, "fcntl");
        posix_spawn_file_actions_adddup2(actions.get(), lifted.back().get(), 3 + static_cast<int>(i));
    }
    // GTK and WebKit open descriptors without close-on-exec: close them all.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), first_closed);
    auto argv = make_argv(program, args);
    auto envp = child_environment();
    SpawnAttributes attributes;
    pid_t pid = 0;
    const bool search_path = program.find('/') == std::string::npos;
    const int rc = search_path
                       ? posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data())
                       : posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
    if (rc != 0) throw_os(rc, "spawn");
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           std::span<const int> passed_fds) {
    UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    auto [out_read, out_write] = make_pipe();
    auto [err_read, err_write] = make_pipe();
    // Room for a long log while the caller works meanwhile (as much as the
    // system allows; the default holds 64 KiB).
    for (const UniqueFd& pipe : {std::cref(out_write), std::cref(err_write)}) {
        ::fcntl(pipe.get(), F_SETPIPE_SZ, kPipeRoom);
    }
    pid_ = spawn(program, args, null_in.get(), out_write.get(), err_write.get(), passed_fds);
    // Ended with the program on a window close or a signal: what it writes
    // is removed then, and nothing would read it back.
    track_child(pid_);
    out_ = std::move(out_read);
    err_ = std::move(err_read);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) wait();
}

ProcessOutput ChildProcess::wait() {
    // Drain both pipes together so that a child filling one never blocks.
    ProcessOutput result;
    pollfd fds[2] = {{out_.get(), POLLIN, 0}, {err_.get(), POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    out_.reset();
    err_.reset();

    // Unlisted while it is still a zombie, so that the end of the program
    // never signals an id the system has given to another process.
    const pid_t pid = std::exchange(pid_, -1);
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    forget_child(pid);
    const int status = wait_for(pid);
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.term_signal = WTERMSIG(status);
    }
    slot_.release();
    return result;
}

ProcessOutput run_process(const std::string& program, const std::vector<std::string>& args,
                          std::span<const int> passed_fds) {
    return ChildProcess(program, args, passed_fds).wait();
}

void spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const pid_t pid = spawn(program, args, null_in.get(), -1, -1);
    try {
        std::thread([pid] { wait_for(pid); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare (the system's limit is reached): the child runs
        // all the same and its exit is collected when ours is.
    }
}

}  // namespace tessaline
