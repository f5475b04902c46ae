// FFmpeg's libraries are no part of the program's start: they are mapped by
// the first output read-back and not before.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using namespace testing;

// A runner answering calls one at a time, kept up between them.
class LiveInvoke {
public:
    // Stdin of the child is read from in[0] and its stdout written to out[1]. If execl fails, the
    // child leaves with exit code 127.
    LiveInvoke() {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            ::execl(TESSALINE_INVOKE_PATH, TESSALINE_INVOKE_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent's pipe ends are wrapped as stdio streams so call() can write and read whole
        // lines.
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
    }
    // Closing `to_` first gives the runner end of input; waitpid then reaps it.
    ~LiveInvoke() {
        std::fclose(to_);
        std::fclose(from_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // The flush sends the line now, then bytes are read up to the newline. If the runner closes
    // its output first, the partial line makes parse throw.
    nlohmann::json call(const nlohmann::json& message) {
        std::fputs((message.dump() + "\n").c_str(), to_);
        std::fflush(to_);
        std::string line;
        for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';) line += static_cast<char>(c);
        return nlohmann::json::parse(line);
    }

    // Whether a library whose file name starts with `name` is mapped.
    bool maps(const std::string& name) const {
        // /proc/<pid>/maps lists every file mapped into the runner. The leading "/" matches only a
        // file name that begins with `name`, such as .../libavformat.so.N.
        std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
        for (std::string line; std::getline(maps, line);) {
            if (line.find("/" + name) != std::string::npos) return true;
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

TEST(LibavLoading, TheRunnerLinksNoneAndMapsThemAtItsFirstReadBack) {
    // ldd lists the shared libraries the runner links. libc shows that the list was produced, and
    // the three FFmpeg libraries must be absent from it.
    const ProcessOutput linked = run_process("/usr/bin/ldd", {TESSALINE_INVOKE_PATH});
    ASSERT_EQ(linked.exit_code, 0) << linked.err;
    EXPECT_NE(linked.out.find("libc.so"), std::string::npos) << linked.out;
    for (const char* library : {"libavformat", "libavcodec", "libavutil"}) {
        EXPECT_EQ(linked.out.find(library), std::string::npos) << linked.out;
    }

    ScratchDir dir;
    const std::string source = dir.file("source.mp4");
    make_video(source, {.seconds = 1});
    LiveInvoke invoke;
    EXPECT_EQ(invoke.call({{"id", 1}, {"cmd", "ffmpeg_probe"}, {"args", {{"videoPath", source}}}})["ok"], true);
    // The probe is answered while neither library is mapped yet.
    EXPECT_FALSE(invoke.maps("libavformat"));
    EXPECT_FALSE(invoke.maps("libavcodec"));
    const nlohmann::json clip = invoke.call(
        {{"id", 2},
         {"cmd", "ffmpeg_clip"},
         {"args",
          {{"videoPath", source}, {"outputPath", dir.file("clip.mp4")}, {"startTime", "0"}, {"duration", "0.5"}}}});
    EXPECT_EQ(clip["ok"], true) << clip;
    // The clip command's read-back is what maps libavformat.
    EXPECT_TRUE(invoke.maps("libavformat"));
}

}  // namespace
}  // namespace tessaline
