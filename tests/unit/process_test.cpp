// The child-process runner.
#include "base/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/child_slots.h"
#include "base/command_error.h"
#include "support/scoped_env.h"

namespace tessaline {
namespace {

// The two writers run at once, 6,000,000 'o' bytes on stdout and 5,000,000 'e' bytes on stderr,
// before the shell exits 3; every byte must arrive and the non-zero exit is no success.
TEST(Process, CollectsSeveralMebibytesFromBothPipes) {
    // Each stream alone overflows a pipe buffer many times over: a runner that
    // drains one pipe at a time would dead-lock here.
    auto out = run_process("/bin/sh", {"-c",
                                       "head -c 6000000 /dev/zero | tr '\\0' o & "
                                       "head -c 5000000 /dev/zero | tr '\\0' e >&2; wait; exit 3"});
    EXPECT_EQ(out.exit_code, 3);
    EXPECT_FALSE(out.succeeded());
    EXPECT_EQ(out.out.size(), 6000000u);
    EXPECT_EQ(out.err.size(), 5000000u);
    // npos from find_first_not_of proves each stream holds only its own byte, so nothing from one
    // pipe landed in the other.
    EXPECT_EQ(out.out.find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(out.err.find_first_not_of('e'), std::string::npos);
}

TEST(Process, AChildWaitedOnLaterKeepsAllItWrote) {
    // It writes more than a pipe holds by default while nothing reads.
    ChildProcess child("/bin/sh", {"-c", "head -c 3000000 /dev/zero | tr '\\0' e >&2; echo done; exit 4"});
    // The pause lets the child run ahead while nothing calls wait; it can reach "echo done" and
    // exit 4 only if its 3,000,000 stderr bytes are taken in meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const ProcessOutput out = child.wait();
    EXPECT_EQ(out.exit_code, 4);
    EXPECT_EQ(out.out, "done\n");
    EXPECT_EQ(out.err.size(), 3000000u);
}

TEST(Process, ArgumentsArePassedVerbatimWithoutAShell) {
    // printf is found on PATH and gets each argument as one string: the space, "$HOME", the
    // quotes, the leading dash and the empty last argument come back untouched, each followed by
    // "|".
    auto out = run_process("printf", {"%s|", "a b", "$HOME", "'q'", "-x", ""});
    EXPECT_TRUE(out.succeeded());
    EXPECT_EQ(out.out, "a b|$HOME|'q'|-x||");
}

TEST(Process, ChildrenGetTheEnvironmentWithoutTheMarkerKey) {
    testing::ScopedEnv env;
    env.set("TESSALINE_MARKER_KEY", "0123456789abcdef0123456789abcdef");
    env.set("TESSALINE_CHILD_SEES", "yes");
    // A PATH lookup and an absolute path are both tried, so the marker key is dropped whichever
    // way the program is started.
    for (const char* program : {"env", "/usr/bin/env"}) {
        auto out = run_process(program, {});
        EXPECT_TRUE(out.succeeded());
        EXPECT_NE(out.out.find("TESSALINE_CHILD_SEES=yes\n"), std::string::npos) << program;
        EXPECT_EQ(out.out.find("TESSALINE_MARKER_KEY"), std::string::npos) << program;
    }
}

TEST(Process, StandardInputIsEmpty) {
    // cat ends successfully with nothing written only when its input is empty from the start.
    auto out = run_process("/bin/cat", {});
    EXPECT_TRUE(out.succeeded());
    EXPECT_EQ(out.out, "");
}

TEST(Process, MissingProgramGivesTheOsErrorText) {
    // A bare name missing from PATH and a path that does not exist both throw std::system_error
    // with ENOENT, and os_error_text renders the code as the system message plus "(os error N)".
    for (const char* program : {"tessaline-no-such-tool", "/nonexistent/dir/tool"}) {
        try {
            run_process(program, {});
            FAIL() << program << " started";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ENOENT);
            EXPECT_EQ(os_error_text(e.code().value()), "No such file or directory (os error 2)");
        }
    }
}

TEST(Process, ASignalIsNoSuccess) {
    // The shell kills itself: a death by signal reports exit_code -1 with the signal number in
    // term_signal.
    auto out = run_process("/bin/sh", {"-c", "kill -TERM $$"});
    EXPECT_FALSE(out.succeeded());
    EXPECT_EQ(out.exit_code, -1);
    EXPECT_EQ(out.term_signal, SIGTERM);
}

TEST(Process, ChildSeesNoneOfOurDescriptors) {
    // A descriptor opened without close-on-exec, as GTK and WebKit do.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    // A copy at 200 or above, so a high descriptor number is checked as well as a low one.
    const int high = ::fcntl(leaked, F_DUPFD, 200);
    ASSERT_GE(high, 200);
    // The shell lists its own open descriptors; ours are closed only after the child has finished.
    auto out = run_process("/bin/sh", {"-c", "ls /proc/$$/fd"});
    ::close(leaked);
    ::close(high);
    ASSERT_TRUE(out.succeeded()) << out.err;
    std::vector<std::string> fds;
    std::size_t start = 0;
    // Splits the listing at each newline into one descriptor number per entry.
    for (std::size_t end; (end = out.out.find('\n', start)) != std::string::npos; start = end + 1) {
        fds.push_back(out.out.substr(start, end - start));
    }
    for (const auto& fd : fds) {
        EXPECT_NE(fd, std::to_string(leaked));
        EXPECT_NE(fd, std::to_string(high));
    }
    // Descriptor 2 must be listed, so the checks above cannot pass on an empty listing.
    EXPECT_NE(std::find(fds.begin(), fds.end(), "2"), fds.end());
}

// Moves `fd` to number `target`, keeping whatever was there to put back.
class DescriptorAt {
public:
    // Keeps whatever is open at target as a close-on-exec copy at 100 or above before dup2
    // replaces it; saved_ is -1 when target was not open.
    DescriptorAt(int fd, int target) : target_(target), saved_(::fcntl(target, F_DUPFD_CLOEXEC, 100)) {
        ::dup2(fd, target);
    }
    // Puts the saved descriptor back at target and drops the copy, or closes target when nothing
    // was open there before.
    ~DescriptorAt() {
        if (saved_ >= 0) {
            ::dup2(saved_, target_);
            ::close(saved_);
        } else {
            ::close(target_);
        }
    }
    // A copy would restore and close the same descriptors a second time.
    DescriptorAt(const DescriptorAt&) = delete;
    DescriptorAt& operator=(const DescriptorAt&) = delete;

private:
    int target_;
    int saved_;
};

TEST(Process, PassedDescriptorsArriveInOrderFromThree) {
    // Returns the read end of a pipe already holding text, its write end closed, so cat reads the
    // text and then end of file.
    const auto pipe_with = [](const std::string& text) {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fds[1]);
        // Out of the way of the numbers the test moves descriptors to.
        const int high = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 100);
        ::close(fds[0]);
        return high;
    };
    const int first = pipe_with("first");
    const int second = pipe_with("second");
    // Each sits where the other must go: passing them may overwrite neither.
    std::string seen;
    {
        // first now sits at 4 and second at 3; passing {4, 3} must make them the child's 3 and 4
        // in that order, so descriptor 3 reads "first" and 4 reads "second".
        const DescriptorAt first_at_4(first, 4);
        const DescriptorAt second_at_3(second, 3);
        const int passed[] = {4, 3};
        const auto out = run_process("/bin/sh", {"-c", "cat <&3; echo; cat <&4; echo; ls /proc/$$/fd"}, passed);
        ASSERT_TRUE(out.succeeded()) << out.err;
        seen = out.out;
    }
    ::close(first);
    ::close(second);
    // Output is the first text, a newline, the second text, a newline, then the listing; from
    // "\n0\n" on, exactly 0 to 4 must be open, so nothing beyond the passed pair reached the
    // child.
    EXPECT_EQ(seen.substr(0, seen.find("\n0\n")), "first\nsecond") << seen;
    EXPECT_EQ(seen.substr(seen.find("\n0\n")), "\n0\n1\n2\n3\n4\n") << seen;
}

// Blocks SIGUSR1 on this thread while the child starts, then restores the old mask; grep prints
// its own SigBlk line, which must be zero.
TEST(Process, ChildStartsWithAnEmptySignalMask) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    auto out = run_process("grep", {"SigBlk", "/proc/self/status"});
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(out.succeeded()) << out.err;
    const auto at = out.out.find("SigBlk:");
    ASSERT_NE(at, std::string::npos);
    // at + 7 skips "SigBlk:"; stoull in base 16 skips the whitespace before the hexadecimal mask.
    EXPECT_EQ(std::stoull(out.out.substr(at + 7), nullptr, 16), 0u) << out.out;
}

TEST(Process, DetachedChildIsNotWaitedFor) {
    // spawn_detached must return well before the one-second sleep ends, yet still throw for a
    // program that cannot start.
    const auto before = std::chrono::steady_clock::now();
    spawn_detached("/bin/sleep", {"1"});
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_THROW(spawn_detached("tessaline-no-such-tool", {}), std::system_error);
}

}  // namespace
}  // namespace tessaline

namespace tessaline {
namespace {

TEST(ChildSlots, AChildWaitsWhileEverySlotIsHeldExceptOnAThreadHoldingOne) {
    ASSERT_GE(child_slot_count(), 2U);
    std::vector<std::unique_ptr<ChildSlot>> held;
    // Takes every slot on this thread; each ChildSlot lives in held until released or the test
    // ends.
    for (std::size_t i = 0; i < child_slot_count(); ++i) held.push_back(std::make_unique<ChildSlot>());

    // A task whose own children hold every slot starts the next at once.
    EXPECT_TRUE(run_process("/bin/true", {}).succeeded());

    auto elsewhere = std::async(std::launch::async, [] { return run_process("/bin/true", {}); });
    // Still unfinished after 300 ms is taken as the other thread waiting for a slot.
    EXPECT_EQ(elsewhere.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Freeing one slot must let the waiting thread start its child; ten seconds bounds that wait.
    held.back()->release();
    ASSERT_EQ(elsewhere.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(elsewhere.get().succeeded());
}

}  // namespace
}  // namespace tessaline
