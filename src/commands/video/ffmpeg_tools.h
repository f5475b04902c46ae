#pragma once
// Where FFmpeg and ffprobe are started from, and the FFmpeg version check.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace tessaline {

// Folders searched for the tools, in order.
inline constexpr std::array<std::string_view, 4> kToolSearchDirs{"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin",
                                                                 "/opt/local/bin"};

// The first `dir/name` that is a regular file (links followed), else the
// bare name, which the process start looks up in PATH.
std::string locate_tool(std::string_view name, std::span<const std::string_view> dirs = kToolSearchDirs);

// Located once per process, on first use.
const std::string& ffmpeg_path();
const std::string& ffprobe_path();

// The executables one command starts. Commands take them as a value so that
// tests can point them at stand-in scripts.
struct ToolPaths {
    std::string ffmpeg;
    std::string ffprobe;
};
ToolPaths installed_tools();

// The text shown when FFmpeg cannot be started at all.
std::string ffmpeg_not_installed_text();

// The text up to the first line feed, without one carriage return before it.
std::string first_line(std::string_view text);

// `check_ffmpeg` with the given FFmpeg executable: its first line of
// "-version", once it runs and FFmpeg's libraries of the build's versions
// load in this process.
std::string check_ffmpeg_with(const std::string& ffmpeg);

}  // namespace tessaline
