#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/leftovers.h"
#include "base/unique_fd.h"
#include "base/withheld_settings.h"

extern char** environ;

namespace tessaline {

namespace {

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

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// What the child does between vfork and exec, all prepared beforehand: it
// shares our memory and may only make system calls.
struct ChildSetup {
    const char* path;
    char* const* argv;
    char* const* envp;
    int standard_fds[3];  // -1: inherited
    const int* passed_fds;
    int passed_count;
    bool tied;  // killed when this program ends
    pid_t parent;
    int error = 0;  // why it did not start, for the parent to read
};

[[noreturn]] void fail_in_child(ChildSetup& setup) {
    setup.error = errno;
    ::_exit(127);
}

void put_at(ChildSetup& setup, int fd, int target) {
    // A descriptor already at its place keeps close-on-exec unless cleared.
    if ((fd == target ? ::fcntl(fd, F_SETFD, 0) : ::dup2(fd, target)) < 0) fail_in_child(setup);
}

[[noreturn]] [[gnu::noinline]] void run_child(ChildSetup& setup) {
    // Our handlers stay with us: a signal before the exec takes its default
    // action. Ignored signals stay ignored, as GTK ignores SIGPIPE.
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction action {};
        if (::sigaction(number, nullptr, &action) != 0) continue;
        if (action.sa_handler == SIG_IGN || action.sa_handler == SIG_DFL) continue;
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(number, &fallback, nullptr);
    }
    // Ends with the thread that started it, which lives as long as the
    // program; a program that ended before this line is no longer its parent.
    if (setup.tied && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != setup.parent)) {
        fail_in_child(setup);
    }
    for (int target = 0; target < 3; ++target) {
        if (setup.standard_fds[target] >= 0) put_at(setup, setup.standard_fds[target], target);
    }
    for (int i = 0; i < setup.passed_count; ++i) put_at(setup, setup.passed_fds[i], 3 + i);
    // GTK and WebKit open descriptors without close-on-exec: close them all.
    if (::close_range(static_cast<unsigned>(3 + setup.passed_count), ~0U, 0) != 0) fail_in_child(setup);
    // Children start with an empty signal mask, whatever the spawning thread
    // blocks.
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    ::execve(setup.path, setup.argv, setup.envp);
    fail_in_child(setup);
}

// The program's file: a path as given, a bare name looked up in PATH.
std::string program_file(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* search = std::getenv("PATH");
    std::string_view folders = search != nullptr ? search : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        std::string file = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), X_OK) == 0) {
            return file;
        }
        if (colon == std::string_view::npos) throw_os(ENOENT, "spawn");
        folders.remove_prefix(colon + 1);
    }
}

// Starts the child with the given descriptors on 0, 1 and 2 (-1: inherit),
// `passed_fds` on 3, 4, … and every other descriptor closed; `tied`, it is
// killed when this program ends, however it ends.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd,
            std::span<const int> passed_fds, bool tied) {
    for (const auto& arg : args) {
        if (arg.find('\0') != std::string::npos) throw_os(EINVAL, "argument");
    }
    if (program.find('\0') != std::string::npos) throw_os(EINVAL, "program");
    // Copies above the target numbers first, so that no dup2 overwrites a
    // descriptor still to be passed.
    const int first_closed = 3 + static_cast<int>(passed_fds.size());
    std::vector<UniqueFd> lifted;
    std::vector<int> lifted_numbers;
    for (const int fd : passed_fds) {
        lifted.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, first_closed));
        if (!lifted.back()) throw_os(errno, "fcntl");
        lifted_numbers.push_back(lifted.back().get());
    }
    const std::string path = program_file(program);
    auto argv = make_argv(program, args);
    auto envp = child_environment();
    ChildSetup setup{path.c_str(),
                     argv.data(),
                     envp.data(),
                     {in_fd, out_fd, err_fd},
                     lifted_numbers.data(),
                     static_cast<int>(lifted_numbers.size()),
                     tied,
                     ::getpid()};
    // No handler of ours may run in the child while it shares our memory.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::vfork();
    if (pid == 0) run_child(setup);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) throw_os(fork_error, "spawn");
    if (setup.error != 0) {
        wait_for(pid);
        throw_os(setup.error, "spawn");
    }
    return pid;
}

// Children are tied to the thread that starts them (the kernel's parent
// death signal fires when that thread ends, not the program), and a worker
// thread may end while its child runs on: one thread that lives as long as
// the program starts them all.
class Launcher {
public:
    pid_t launch(const std::function<pid_t()>& start) {
        std::unique_lock lock(mutex_);
        if (!running_) {
            std::thread([this] { serve(); }).detach();
            running_ = true;
        }
        Job job{&start, -1, nullptr, false};
        jobs_.push_back(&job);
        ready_.notify_all();
        ready_.wait(lock, [&] { return job.finished; });
        if (job.failure) std::rethrow_exception(job.failure);
        return job.pid;
    }

private:
    struct Job {
        const std::function<pid_t()>* start;
        pid_t pid = -1;
        std::exception_ptr failure;
        bool finished = false;
    };

    [[noreturn]] void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return !jobs_.empty(); });
            Job* job = jobs_.front();
            jobs_.pop_front();
            lock.unlock();
            try {
                job->pid = (*job->start)();
            } catch (...) {
                job->failure = std::current_exception();
            }
            lock.lock();
            job->finished = true;
            ready_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job*> jobs_;
    bool running_ = false;
};

Launcher& launcher() {
    static auto* instance = new Launcher;  // its thread outlives every static
    return *instance;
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
    // Ended with the program, however it ends: what it writes is removed
    // then, and nothing would read it back.
    pid_ = launcher().launch([&] {
        const pid_t pid = start_listed_child(
            [&] { return spawn(program, args, null_in.get(), out_write.get(), err_write.get(), passed_fds, true); });
        if (pid < 0) throw_os(ECANCELED, "spawn");  // the program is ending
        return pid;
    });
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
    const pid_t pid = spawn(program, args, null_in.get(), -1, -1, {}, false);
    try {
        std::thread([pid] { wait_for(pid); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare (the system's limit is reached): the child runs
        // all the same and its exit is collected when ours is.
    }
}

}  // namespace tessaline
