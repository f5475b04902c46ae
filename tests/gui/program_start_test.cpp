// The real program started without a display: start-up fails with its
// report and status 101, whatever the arguments.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/process.h"

namespace tessaline {
namespace {

TEST(Program, WithoutADisplayStartupFailsWith101AndItsReport) {
    // The same with arguments: the program reads none, GTK's included.
    const std::vector<std::vector<std::string>> argument_lists = {{}, {"--display=:0", "--help", "视频.mp4"}};
    for (const auto& arguments : argument_lists) {
        // env's -u removes these variables for the child only. With no display variable GTK cannot
        // open one, and without the backtrace variable the report ends with its hint instead of a
        // backtrace.
        std::vector<std::string> command{"-u",
                                         "DISPLAY",
                                         "-u",
                                         "WAYLAND_DISPLAY",
                                         "-u",
                                         "GDK_BACKEND",
                                         "-u",
                                         "TESSALINE_BACKTRACE",
                                         TESSALINE_STUDIO_PATH};
        // The arguments go after the program path, so the program receives them; the expected
        // report must not change.
        command.insert(command.end(), arguments.begin(), arguments.end());
        const ProcessOutput output = run_process("/usr/bin/env", command);
        EXPECT_EQ(output.exit_code, 101);
        EXPECT_EQ(output.out, "");
        // regex_match must cover all of stderr, from the leading newline to the last one. The
        // thread id and the line and column are any digits.
        const std::regex report(
            "\nthread 'main' \\(\\d+\\) panicked at src/host_core/startup\\.cpp:\\d+:\\d+:\n"
            "启动 Tessaline Studio 失败: failed to initialize GTK: cannot open a display\n"
            "note: run with `TESSALINE_BACKTRACE=1` environment variable to display a "
            "backtrace\n");
        // Prints the real report when it differs.
        EXPECT_TRUE(std::regex_match(output.err, report)) << output.err;
    }
}

}  // namespace
}  // namespace tessaline
