#pragma once
// Test videos made with FFmpeg's lavfi sources at test time, in a scratch
// folder whose name has a blank, an apostrophe and Chinese characters, plus
// stand-in tool scripts and helpers that inspect FFmpeg's outputs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/process.h"
#include "commands/video/ffmpeg_tools.h"
#include "support/temp_folder.h"

namespace tessaline::testing {

// A fresh folder whose name has a blank, an apostrophe and Chinese,
// removed with everything in it when the object goes.
class ScratchDir {
public:
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    TempFolder folder_{"tessaline 视频 it's "};
    std::string path_ = folder_.path().string();
};

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

inline long long file_size(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// A shell script standing in for FFmpeg or ffprobe.
inline std::string write_fake_tool(const std::string& dir, const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// A stand-in ffprobe: logs its arguments in ffprobe.log and prints
// `probe_json`.
inline std::string write_fake_ffprobe(const std::string& dir, const std::string& probe_json = "{}") {
    write_file(dir + "/probe.json", probe_json);
    return write_fake_tool(dir, "ffprobe",
                           "here=\"$(dirname \"$0\")\"\n"
                           "echo \"$*\" >> \"$here/ffprobe.log\"\ncat \"$here/probe.json\"");
}

// Runs the real FFmpeg for fixture work; a failure fails the test.
inline ProcessOutput run_ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"-v", "error", "-nostdin", "-y"});
    ProcessOutput run = run_process(ffmpeg_path(), args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run;
}

struct VideoSpec {
    int width = 160;
    int height = 120;
    std::string rate = "30";
    double seconds = 2;
    bool audio = true;
    // Picture source; the default is a moving test pattern.
    std::optional<std::string> picture{};
};

// An H.264 (+ AAC 44.1 kHz mono when `audio`) MP4 from lavfi sources.
inline void make_video(const std::string& path, const VideoSpec& spec) {
    const std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
    const std::string picture = spec.picture.value_or("testsrc2=size=" + size + ":rate=" + spec.rate);
    std::vector<std::string> args{"-f", "lavfi", "-i", picture};
    if (spec.audio) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440"});
    args.insert(args.end(), {"-t", std::to_string(spec.seconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                             "yuv420p", "-g", "15"});
    if (spec.audio) args.insert(args.end(), {"-c:a", "aac"});
    args.push_back("file:" + path);
    run_ffmpeg(args);
}

// H.264 with B-frames and open GOPs whose keyframes fall between the
// seconds (every `gop` frames), and AAC at 48 kHz: every second starts with
// a white flash and a 1 kHz beep, both 0.2 s long, on black and silence.
inline void make_flash_beep_video(const std::string& path, double seconds, const std::string& format = "mp4",
                                  int gop = 45) {
    run_ffmpeg({"-f",
                "lavfi",
                "-i",
                "color=c=black:size=160x120:rate=30,geq=lum='if(lt(mod(N\\,30)\\,6)\\,235\\,16)':cb=128:cr=128",
                "-f",
                "lavfi",
                "-i",
                "aevalsrc='if(lt(mod(t\\,1)\\,0.2)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000",
                "-t",
                std::to_string(seconds),
                "-c:v",
                "libx264",
                "-preset",
                "fast",
                "-bf",
                "3",
                "-g",
                std::to_string(gop),
                "-x264-params",
                "open-gop=1:scenecut=0",
                "-pix_fmt",
                "yuv420p",
                "-c:a",
                "aac",
                "-f",
                format,
                "file:" + path});
}

// A picture whose brightness tells the source time: luma = 16 + 40 × T.
inline std::string luma_ramp_source(int width, int height, int rate) {
    return "color=c=black:size=" + std::to_string(width) + "x" + std::to_string(height) +
           ":rate=" + std::to_string(rate) + ",format=gray,geq=lum='16+40*T',format=yuv420p";
}

inline double ramp_time_of_luma(double luma) { return (luma - 16) / 40; }

// Red with a blue top-left quarter: shows which way the picture is turned.
inline std::string marked_corner_source(int width, int height) {
    return "color=c=red:size=" + std::to_string(width) + "x" + std::to_string(height) +
           ":rate=30,drawbox=x=0:y=0:w=" + std::to_string(width / 2) + ":h=" + std::to_string(height / 2) +
           ":color=blue:t=fill";
}

// A copy of `source` whose video stream is marked as rotated.
inline void make_rotated_copy(const std::string& source, const std::string& path, int degrees) {
    run_ffmpeg(
        {"-i", "file:" + source, "-c", "copy", "-metadata:s:v:0", "rotate=" + std::to_string(degrees), "file:" + path});
}

// Copies of two small files made once per test process, for stand-in tools
// that must leave a real output: `video` has one second of picture and
// sound, `sound` only sound.
struct StandInMedia {
    std::string video;
    std::string sound;
};

inline const StandInMedia& stand_in_media() {
    static const TempFolder folder;
    static const StandInMedia media = [] {
        StandInMedia made{folder / "video.mp4", folder / "sound.m4a"};
        make_video(made.video, {.seconds = 1});
        run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", "-c:a", "aac", "file:" + made.sound});
        return made;
    }();
    return media;
}

// Puts copies of the stand-in media into `dir` as video.mp4 and sound.m4a,
// where a stand-in tool finds them beside itself.
inline void copy_stand_in_media(const std::string& dir) {
    write_file(dir + "/video.mp4", read_file(stand_in_media().video));
    write_file(dir + "/sound.m4a", read_file(stand_in_media().sound));
}

// The files of `dir` that a run left half-made.
inline std::vector<std::string> pending_outputs(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".tessaline-", 0) == 0) names.push_back(name);
    }
    return names;
}

// ffprobe's view of a file (streams and format), by the real ffprobe.
inline nlohmann::json probe_json(const std::string& path) {
    ProcessOutput run = run_process(
        ffprobe_path(), {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", "file:" + path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return nlohmann::json::parse(run.out, nullptr, false);
}

inline const nlohmann::json* first_stream(const nlohmann::json& probe, const std::string& kind) {
    for (const auto& stream : probe["streams"]) {
        if (stream.value("codec_type", "") == kind) return &stream;
    }
    return nullptr;
}

inline double duration_seconds(const nlohmann::json& probe) {
    return std::stod(probe["format"]["duration"].get<std::string>());
}

// Mean luma of every decoded frame, as FFmpeg shows the picture (turned
// upright by its display matrix).
inline std::vector<double> frame_lumas(const std::string& path) {
    ProcessOutput run = run_process(ffmpeg_path(), {"-v", "error", "-nostdin", "-i", "file:" + path, "-vf",
                                                    "scale=8:8,format=gray", "-f", "rawvideo", "pipe:1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<double> lumas;
    for (std::size_t at = 0; at + 64 <= run.out.size(); at += 64) {
        double sum = 0;
        for (std::size_t i = 0; i < 64; ++i) sum += static_cast<unsigned char>(run.out[at + i]);
        lumas.push_back(sum / 64);
    }
    return lumas;
}

// Which quarter of the first frame is blue (0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right), or -1 when none is.
inline int blue_quarter(const std::string& path) {
    ProcessOutput run =
        run_process(ffmpeg_path(), {"-v", "error", "-nostdin", "-i", "file:" + path, "-frames:v", "1", "-vf",
                                    "format=rgb24,scale=2:2:flags=area", "-f", "rawvideo", "pipe:1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    if (run.out.size() < 12) return -1;
    for (int quarter = 0; quarter < 4; ++quarter) {
        const auto red = static_cast<unsigned char>(run.out[quarter * 3]);
        const auto blue = static_cast<unsigned char>(run.out[quarter * 3 + 2]);
        if (blue > 180 && red < 80) return quarter;
    }
    return -1;
}

}  // namespace tessaline::testing
