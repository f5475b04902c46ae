// open_in_file_manager with a stand-in opener on PATH that records its
// arguments and keeps running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/command_error.h"
#include "commands/files/shell.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace tessaline {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;
using Clock = std::chrono::steady_clock;

// Each test gets its own bin folder, which holds a script named xdg-open, and a work folder that
// holds the opener's log; started_ collects the pid of every opener whose log was read.
class FileManager : public ::testing::Test {
protected:
    // The log is written to a .tmp file and renamed, so the log appears only once it is complete,
    // and the .env file is already finished by then. The final exec keeps the shell's pid, so the
    // recorded $$ is the sleeping process the tests check and TearDown kills.
    void SetUp() override {
        // Writes its environment, its pid, then its arguments one per line,
        // then lives on.
        const std::string opener = bin_.write("xdg-open",
                                              "#!/bin/sh\n"
                                              "exec >/dev/null 2>&1\n"
                                              "env > \"$OPENER_LOG.env\"\n"
                                              "{ echo $$; printf '%s\\n' \"$@\"; } > \"$OPENER_LOG.tmp\"\n"
                                              "mv \"$OPENER_LOG.tmp\" \"$OPENER_LOG\"\n"
                                              "exec sleep 30\n");
        ::chmod(opener.c_str(), 0755);
        // The bin folder comes first so the program finds this script; /usr/bin and /bin keep sh,
        // env, mv and sleep reachable for it.
        env_.set("PATH", bin_.path().string() + ":/usr/bin:/bin");
        env_.set("OPENER_LOG", log_);
    }
    void TearDown() override {
        // Only pids read by opener_arguments are here, and each still-sleeping opener is ended.
        for (pid_t pid : started_) ::kill(pid, SIGTERM);
    }

    // The opener's arguments once it has written them (empty on time-out).
    std::vector<std::string> opener_arguments() {
        // Polls every 10 ms for up to 10 s; on time-out the stream fails to open, no pid is
        // recorded and the result is empty.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!fs::exists(log_) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(log_);
        std::string line;
        std::vector<std::string> args;
        // The first line is the pid; every later line is one argument.
        if (std::getline(in, line)) started_.push_back(std::stoi(line));
        while (std::getline(in, line)) args.push_back(line);
        // Removing the log makes a later call in the same test wait for a new opener instead of
        // rereading this one; the .env file is kept for the environment test.
        fs::remove(log_);
        return args;
    }

    // Only CommandError is turned into text, and any other exception still fails the test; an
    // empty result means success.
    std::string error_of(const std::string& path) {
        try {
            open_in_file_manager(path);
        } catch (const CommandError& error) {
            return error.what();
        }
        return "";
    }

    ScopedEnv env_;
    TempFolder bin_;
    TempFolder work_;
    // Initialised from work_, so work_ must stay declared above it.
    std::string log_ = work_ / "opener.log";
    std::vector<pid_t> started_;
};

// The opener sleeps for 30 s, so returning within 2 s with the opener still alive shows the call
// does not wait for it.
TEST_F(FileManager, ReturnsWhileTheOpenerStillRuns) {
    const std::string folder = work_ / "比赛_clips";
    fs::create_directory(folder);
    const auto start = Clock::now();
    EXPECT_EQ(error_of(folder), "");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(opener_arguments(), std::vector<std::string>{folder});
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(::kill(started_[0], 0), 0) << "the opener was not waited for";

    // A file passes the existence test as well and is handed over as it is.
    const std::string file = work_.write("clip.mp4", "x");
    EXPECT_EQ(error_of(file), "");
    EXPECT_EQ(opener_arguments(), std::vector<std::string>{file});
}

// Only the exact name TESSALINE_MARKER_KEY is dropped, and a longer name that begins with it still
// reaches the opener.
TEST_F(FileManager, TheOpenerGetsOurEnvironmentWithoutTheMarkerKey) {
    env_.set("TESSALINE_MARKER_KEY", "0123456789abcdef0123456789abcdef");
    env_.set("TESSALINE_MARKER_KEY_NOTE", "a setting of another name is kept");
    EXPECT_EQ(error_of(work_.path().string()), "");
    EXPECT_EQ(opener_arguments(), std::vector<std::string>{work_.path().string()});
    std::ifstream in(log_ + ".env");
    std::vector<std::string> names;
    // The name of each env line is the text before its first '='.
    for (std::string line; std::getline(in, line);) names.push_back(line.substr(0, line.find('=')));
    EXPECT_NE(std::find(names.begin(), names.end(), "OPENER_LOG"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "TESSALINE_MARKER_KEY_NOTE"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "TESSALINE_MARKER_KEY"), names.end());
}

// Both names would read as an option or a URL if passed bare; the expected argument starts with
// the work folder instead.
TEST_F(FileManager, RelativePathsReachTheOpenerAsAbsolutePaths) {
    const fs::path previous = fs::current_path();
    fs::current_path(work_.path());
    fs::create_directory("-rf out");
    // The folder is made with one slash, and the path below, written with two, still names it. The
    // expected argument keeps both slashes, so the path is joined to the working folder without
    // being normalised.
    fs::create_directories("https:/example.com");
    EXPECT_EQ(error_of("-rf out"), "");
    EXPECT_EQ(opener_arguments(), std::vector<std::string>{work_ / "-rf out"});
    EXPECT_EQ(error_of("https://example.com"), "");
    EXPECT_EQ(opener_arguments(), std::vector<std::string>{work_ / "https://example.com"});
    fs::current_path(previous);
}

// An empty path and a dangling link fail the existence test just like a missing path, and each
// error message ends with the path as given.
TEST_F(FileManager, MissingPathsAndAMissingOpener) {
    const std::string missing = work_ / "没有";
    EXPECT_EQ(error_of(missing), "目录不存在: " + missing);
    EXPECT_EQ(error_of(""), "目录不存在: ");
    const std::string dangling = work_ / "dangling";
    ASSERT_EQ(::symlink("nowhere", dangling.c_str()), 0);
    EXPECT_EQ(error_of(dangling), "目录不存在: " + dangling);
    EXPECT_FALSE(fs::exists(log_)) << "nothing was started";

    env_.set("PATH", work_.path().string());
    // With PATH holding only the work folder, no xdg-open can be found, and the message carries
    // the OS error.
    EXPECT_EQ(error_of(work_.path().string()), "打开文件管理器失败: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tessaline
