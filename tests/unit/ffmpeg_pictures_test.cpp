// Pictures as a viewer expects them, cut through tessaline-invoke on real
// FFmpeg: HDR phone video (10-bit HEVC, PQ or HLG) becomes SDR BT.709 in
// every re-encode and stays HDR in a stream copy; interlaced camera video
// comes out of every re-encode as whole frames.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "support/invoke_runner.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using namespace testing;

json clip_call(int id, const std::string& video, const std::string& output, const std::string& duration,
               const std::optional<json>& extra = std::nullopt) {
    json args = {{"videoPath", video}, {"outputPath", output}, {"startTime", "00:00:00.000"}, {"duration", duration}};
    if (extra) args.update(*extra);
    return {{"id", id}, {"cmd", extra ? "ffmpeg_clip_v2" : "ffmpeg_clip"}, {"args", args}};
}

json target(int width, int height, int fps) {
    return {{"width", width}, {"height", height}, {"fpsNum", fps}, {"fpsDen", 1}, {"ensureAudio", false}};
}

json video_stream(const std::string& path) {
    const json probe = probe_json(path);
    const json* stream = first_stream(probe, "video");
    return stream ? *stream : json::object();
}

// Mean luma (0–255, full range) of the first frame's area given as a crop
// ("w:h:x:y" in FFmpeg's expressions).
double area_luma(const std::string& path, const std::string& crop) {
    const ProcessOutput run =
        run_process(ffmpeg_path(), {"-v", "error", "-nostdin", "-i", "file:" + path, "-frames:v", "1", "-vf",
                                    "crop=" + crop + ",scale=1:1:flags=area,format=gray", "-f", "rawvideo", "pipe:1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out.size() == 1 ? static_cast<unsigned char>(run.out[0]) : -1;
}

// 10-bit HEVC labelled BT.2020 with the transfer, as a phone writes it: the
// left half a mid grey (code 400 of 1023, about 20 nits in PQ), the right
// half `white` (reference white of the transfer).
void make_hdr_source(const std::string& path, const std::string& transfer, int white) {
    run_ffmpeg({"-f",
                "lavfi",
                "-i",
                "color=c=black:size=320x180:rate=30:duration=2,format=yuv420p10le,geq=lum='if(lt(X\\,W/2)\\,400\\," +
                    std::to_string(white) + ")':cb=512:cr=512",
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=440:sample_rate=48000:duration=2",
                "-c:v",
                "libx265",
                "-preset",
                "ultrafast",
                "-x265-params",
                "log-level=error",
                "-pix_fmt",
                "yuv420p10le",
                "-color_primaries",
                "bt2020",
                "-color_trc",
                transfer,
                "-colorspace",
                "bt2020nc",
                "-color_range",
                "tv",
                "-tag:v",
                "hvc1",
                "-c:a",
                "aac",
                "file:" + path});
}

TEST(HdrSource, EveryReencodeIsToneMappedToBt709AndACopyStaysHdr) {
    ScratchDir dir;
    struct Source {
        std::string transfer;
        int white;  // code of the right half
        double white_low, white_high;
    };
    // PQ reference white (203 nits) sits at 58 % of the code range and
    // shows near full SDR white once tone-mapped; HLG's at 75 % is already
    // close to SDR and stays there.
    const Source sources[] = {{"smpte2084", 572, 170, 240}, {"arib-std-b67", 721, 120, 220}};
    const json kinds[] = {json{{"target", target(320, 180, 30)}}, json{{"playbackSpeed", 2}},
                          json{{"target", target(640, 360, 25)}, {"playbackSpeed", 0.5}}};

    std::vector<json> calls;
    std::vector<std::string> labels;
    for (const Source& source : sources) {
        const std::string path = dir.file("phone " + source.transfer + ".mp4");
        make_hdr_source(path, source.transfer, source.white);
        ASSERT_EQ(video_stream(path).value("color_transfer", ""), source.transfer);
        for (const json& kind : kinds) {
            const int id = static_cast<int>(calls.size());
            calls.push_back(clip_call(id, path, dir.file("clip " + std::to_string(id) + ".mp4"), "1", kind));
            labels.push_back(source.transfer + " " + kind.dump());
        }
        const int copy = static_cast<int>(calls.size());
        calls.push_back(clip_call(copy, path, dir.file("clip " + std::to_string(copy) + ".mp4"), "1"));
        labels.push_back(source.transfer + " copy");
    }
    // An HDR angle A first: the compilation carries its labels.
    const std::string merged = dir.file("合集.mp4");
    const std::string sdr = dir.file("sdr angle.mp4");
    const std::string sdr_clip = dir.file("sdr clip.mp4");
    make_video(sdr, {.width = 320, .height = 180, .rate = "30", .seconds = 2, .audio = true});
    const int sdr_id = static_cast<int>(calls.size());
    calls.push_back(clip_call(sdr_id, sdr, sdr_clip, "1", json{{"target", target(320, 180, 30)}}));

    const auto results = answers_by_id(calls);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string clip = dir.file("clip " + std::to_string(i) + ".mp4");
        const std::string& label = labels[i];
        ASSERT_EQ(results.at(static_cast<int>(i)), clip) << label;
        const json stream = video_stream(clip);
        const Source& source = sources[i / (std::size(kinds) + 1)];
        if (label.ends_with(" copy")) {
            EXPECT_EQ(stream.value("codec_name", ""), "hevc") << label;
            EXPECT_EQ(stream.value("pix_fmt", ""), "yuv420p10le") << label;
            EXPECT_EQ(stream.value("color_primaries", ""), "bt2020") << label;
            EXPECT_EQ(stream.value("color_transfer", ""), source.transfer) << label;
            continue;
        }
        EXPECT_EQ(stream.value("pix_fmt", ""), "yuv420p") << label;
        EXPECT_EQ(stream.value("color_primaries", ""), "bt709") << label;
        EXPECT_EQ(stream.value("color_transfer", ""), "bt709") << label;
        EXPECT_EQ(stream.value("color_space", ""), "bt709") << label;
        const int width = stream.value("width", 0);
        const int height = stream.value("height", 0);
        const std::string half = std::to_string(width / 4) + ":" + std::to_string(height / 2);
        const double grey = area_luma(clip, half + ":" + std::to_string(width / 8) + ":" + std::to_string(height / 4));
        const double white =
            area_luma(clip, half + ":" + std::to_string(width * 5 / 8) + ":" + std::to_string(height / 4));
        EXPECT_GE(grey, 60) << label;
        EXPECT_LE(grey, 150) << label;
        EXPECT_GE(white, source.white_low) << label;
        EXPECT_LE(white, source.white_high) << label;
    }
    ASSERT_EQ(results.at(sdr_id), sdr_clip);
    const auto merge =
        answers_by_id({{{"id", 0},
                        {"cmd", "ffmpeg_merge"},
                        {"args", {{"clipPaths", {dir.file("clip 0.mp4"), sdr_clip}}, {"outputPath", merged}}}}});
    ASSERT_EQ(merge.at(0), merged);
    const json compilation = video_stream(merged);
    EXPECT_EQ(compilation.value("color_primaries", ""), "bt709");
    EXPECT_EQ(compilation.value("color_transfer", ""), "bt709");
}

struct ScanCount {
    int interlaced = 0;
    int progressive = 0;
};

// How many frames FFmpeg's idet finds interlaced and progressive, with the
// picture brought back to `lines` lines first: a picture scaled without
// deinterlacing blurs its combing, and scaling back to the field height
// shows it again. idet weighs each frame against its neighbours, so a
// picture sped up or slowed down (frames dropped or repeated) cannot be
// judged this way; the command lines show that those clips take the same
// leading filters.
ScanCount idet_count(const std::string& path, int lines) {
    const ProcessOutput run =
        run_process(ffmpeg_path(), {"-hide_banner", "-nostdin", "-nostats", "-i", "file:" + path, "-vf",
                                    "scale=iw:" + std::to_string(lines) + ",idet", "-f", "null", "-"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::smatch found;
    static const std::regex kMulti(R"(Multi frame detection: TFF:\s*(\d+) BFF:\s*(\d+) Progressive:\s*(\d+))");
    if (!std::regex_search(run.err, found, kMulti)) {
        ADD_FAILURE() << "no idet summary for " << path << ": " << run.err;
        return {};
    }
    return {std::stoi(found[1]) + std::stoi(found[2]), std::stoi(found[3])};
}

// idet starts from the first frame's verdict and holds it for a few
// frames; a whole-frame picture has no more interlaced frames than that.
constexpr int kIdetSettling = 5;

TEST(InterlacedSource, EveryReencodeIsProgressiveByIdet) {
    ScratchDir dir;
    // PAL DV in AVI, fields 1/50 s apart of a moving pattern, bottom field
    // first; its probe cannot tell the field order.
    const std::string dv = dir.file("camcorder.avi");
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50,tinterlace=mode=interleave_bottom,setfield=bff",
                "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "dvvideo", "-pix_fmt",
                "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", "file:" + dv});
    // H.264 coded interlaced, top field first: the probe says so.
    const std::string h264 = dir.file("broadcast.mp4");
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50,tinterlace=mode=interleave_top,setfield=tff", "-t",
                "2", "-c:v", "libx264", "-preset", "ultrafast", "-flags", "+ildct+ilme", "-x264-params", "tff=1",
                "-pix_fmt", "yuv420p", "file:" + h264});
    ASSERT_NE(video_stream(dv).value("field_order", "unknown"), "progressive");
    ASSERT_EQ(video_stream(h264).value("field_order", ""), "tt");
    // The judge sees both sources as interlaced.
    for (const std::string& source : {dv, h264}) {
        const ScanCount count = idet_count(source, 576);
        ASSERT_GT(count.interlaced, 40) << source;
        ASSERT_LE(count.progressive, kIdetSettling) << source;
    }

    struct Case {
        std::string source;
        std::optional<json> extra;  // none: the copy into .mp4, which must re-encode DV
        std::string name;
    };
    const Case cases[] = {
        {dv, std::nullopt, "DV copied into .mp4"},
        {dv, json{{"target", target(720, 576, 25)}}, "DV normalised at its height"},
        {dv, json{{"target", target(1280, 720, 25)}}, "DV scaled to 1280×720"},
        {h264, json{{"target", target(720, 576, 25)}}, "H.264 normalised at its height"},
        {h264, json{{"target", target(1280, 720, 25)}}, "H.264 scaled to 1280×720"},
    };
    std::vector<json> calls;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        calls.push_back(clip_call(static_cast<int>(i), cases[i].source, dir.file("clip " + std::to_string(i) + ".mp4"),
                                  "1.6", cases[i].extra));
    }
    const auto results = answers_by_id(calls);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string clip = dir.file("clip " + std::to_string(i) + ".mp4");
        ASSERT_EQ(results.at(static_cast<int>(i)), clip) << cases[i].name;
        const json stream = video_stream(clip);
        EXPECT_EQ(stream.value("codec_name", ""), "h264") << cases[i].name;
        EXPECT_EQ(stream.value("field_order", ""), "progressive") << cases[i].name;
        const ScanCount count = idet_count(clip, 576);
        EXPECT_GE(count.progressive, 15) << cases[i].name;
        EXPECT_LE(count.interlaced, kIdetSettling) << cases[i].name;
    }
}

}  // namespace
}  // namespace tessaline
