// Sound and picture of compilations on real FFmpeg: camera-like sources with
// a flash and a beep at the same instants, cut into a dozen clips and joined
// as the page joins them, are judged beep by beep. Also the sources whose
// sound ends early or starts late: every clip keeps its length and a sound
// track, and their compilation keeps every clip's sound.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "commands/video/ffmpeg_numbers.h"
#include "support/camera_sources.h"
#include "support/invoke_runner.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using namespace testing;

// Clips per compilation in the first two tests. Their sources last kMarkEvery * (kClips + 1) = 52
// s, so the last flash, at 48 s, still has whole clips around it.
constexpr int kClips = 12;
// At whole rates a flash comes every `period` frames, so 120 frames at 30 fps and 100 frames at 25
// fps both give 4 s. At 29.97 the same 120 frames give 4.004 s, so those flashes drift 4 ms per
// mark away from multiples of this value.
constexpr double kMarkEvery = 4;  // seconds between flashes, as between marks

// How a flash-and-beep camera writes its streams.
struct CameraCodecs {
    // The GOP of 600 frames and -sc_threshold 0 stop x264 from placing keyframes on its own, such
    // as on a flash. The keyframes then come only from the forced expression, once every 2 s.
    std::vector<std::string> picture{"-c:v",
                                     "libx264",
                                     "-preset",
                                     "veryfast",
                                     "-bf",
                                     "2",
                                     "-g",
                                     "600",
                                     "-sc_threshold",
                                     "0",
                                     "-force_key_frames",
                                     "expr:gte(t,n_forced*2)",
                                     "-pix_fmt",
                                     "yuv420p"};
    std::vector<std::string> sound{"-c:a", "aac"};
    // Passed as the `c=` of aevalsrc, so it sets the channel layout of the generated beep, for
    // example 5.1(side) for six channels.
    std::string layout = "stereo";
    // Passed as the `s=` of aevalsrc. MP3 sources override it with 44100.
    int sample_rate = 48000;
};

// 320×180 H.264 with two B-frames and a keyframe every 2 s, AAC 48 kHz
// stereo unless `codecs` say otherwise. Every `period` frames from the
// first period on, the picture turns white for 3 frames and a 1 kHz beep
// starts with it for 0.1 s: every 4 s at whole rates, every 4.004 s at
// 29.97. `rate` as lavfi takes it.
void make_flash_beep_camera(const std::string& path, const std::string& rate, int period, double seconds,
                            const CameraCodecs& codecs = {}) {
    // The period as text, for the drawbox expression, which counts frames n.
    const std::string frames = std::to_string(period);
    // The period in seconds, kept as an lavfi expression and not computed here. With rate
    // "30000/1001" and period 120 it reads "(120/(30000/1001))", which lavfi evaluates to 4.004.
    const std::string every = "(" + frames + "/(" + rate + "))";
    // The `\\,` escapes keep the commas inside the filter expressions. The box is on while n mod
    // period < 3 and n >= period, so at 30 fps it covers frames 120–122, 240–242 and so on. The
    // tone is on while t mod every < 0.1 and t >= every/2, which skips the window at t = 0 and
    // starts the first beep at `every`, together with the first flash.
    std::vector<std::string> args(
        {"-f", "lavfi", "-i",
         "color=c=0x505050:size=320x180:rate=" + rate + ",drawbox=c=white:t=fill:enable='lt(mod(n\\," + frames +
             ")\\,3)*gte(n\\," + frames + ")'",
         "-f", "lavfi", "-i",
         "aevalsrc='if(lt(mod(t\\," + every + ")\\,0.1)*gte(t\\," + every +
             "/2)\\,0.8*sin(2*PI*1000*t)\\,0)':c=" + codecs.layout + ":s=" + std::to_string(codecs.sample_rate),
         "-t", std::to_string(seconds)});
    // The codec options go after both inputs, so they apply to the output file.
    args.insert(args.end(), codecs.picture.begin(), codecs.picture.end());
    args.insert(args.end(), codecs.sound.begin(), codecs.sound.end());
    // The "file:" prefix makes ffmpeg read the whole string as a local path, including names with
    // spaces and dots such as "cam 29.97.mp4".
    args.push_back("file:" + path);
    run_ffmpeg(args);
}

// Formats seconds as the clock text that clip requests take, with the hour always 00. For example,
// 2.5 becomes "00:00:02.500" and 46.5 becomes "00:00:46.500".
std::string clock_text(double seconds) {
    char text[32];
    const int whole = static_cast<int>(seconds);
    std::snprintf(text, sizeof text, "00:%02d:%02d.%03d", whole / 60, whole % 60,
                  static_cast<int>(std::lround((seconds - whole) * 1000)));
    return text;
}

// One row of the first test: the sources, request options and expected frame rate of one
// compilation of kClips clips.
struct Compilation {
    std::string label;
    std::vector<std::string> sources;  // clip k is cut from sources[k % size]
    json extra;                        // playbackSpeed and target of ffmpeg_clip_v2; empty: ffmpeg_clip
    // For example, a span of 3 cuts each clip from flash − 1.5 s to flash + 1.5 s.
    double span;                       // seconds of source around each flash
    double output_fps;
    std::string output;
    // Filled by the cutting loop in clip order, then handed to ffmpeg_merge as is.
    std::vector<std::string> clips{};
};

// Builds one clip request with start and length in clock text. An empty `extra` (json::object())
// selects ffmpeg_clip. Anything else selects ffmpeg_clip_v2, with the keys of `extra` added to the
// args.
json clip_call(int id, const std::string& video, const std::string& output, double start, double length,
               const json& extra) {
    json args = {{"videoPath", video},
                 {"outputPath", output},
                 {"startTime", clock_text(start)},
                 {"duration", clock_text(length)}};
    // update() adds the keys of `extra` and overwrites any key of the same name.
    args.update(extra);
    return {{"id", id}, {"cmd", extra.empty() ? "ffmpeg_clip" : "ffmpeg_clip_v2"}, {"args", args}};
}

// The frame rate is a ratio, such as 30000/1001 for 29.97. The size matches the sources, so only
// the rate differs between angles.
json target(int fps_num, int fps_den) {
    return {{"width", 320}, {"height", 180}, {"fpsNum", fps_num}, {"fpsDen", fps_den}, {"ensureAudio", true}};
}

// A flash and a beep at each of `marks` joins, every beep within one
// output frame of its flash; the offsets are printed either way.
::testing::AssertionResult in_step_at_every_join(const std::string& path, int marks, double output_fps) {
    // Flash and beep instants are measured from the finished file, so any shift introduced by
    // cutting or merging shows up in the offsets.
    const std::vector<double> flashes = flash_times(decoded_frames(path));
    const std::vector<double> beeps = beep_times(decoded_sound(path));
    std::ostringstream offsets;
    // Passing needs exactly `marks` flashes and exactly as many beeps. A missing or extra beep
    // fails the check even if every pair found lines up.
    bool in_step = flashes.size() == static_cast<std::size_t>(marks) && beeps.size() == flashes.size();
    // Pairs by index only up to the shorter list, so the report still prints the pairs it has when
    // the counts differ.
    for (std::size_t k = 0; k < std::min(flashes.size(), beeps.size()); ++k) {
        const double offset = beeps[k] - flashes[k];
        offsets << " " << std::lround(offset * 1000);
        // The tolerance is one output frame plus 0.5 ms. At 30 fps that is 33.3 + 0.5 ≈ 33.8 ms;
        // at 25 fps it is 40.5 ms.
        in_step = in_step && std::fabs(offset) <= 1 / output_fps + 0.0005;
    }
    const std::string report = path + ": " + std::to_string(flashes.size()) + " flashes, " +
                               std::to_string(beeps.size()) + " beeps; beep minus flash per clip, ms:" + offsets.str();
    std::cout << report << "\n";
    // The report travels with success as well as with failure, so the offsets appear in the output
    // even when the check passes.
    return in_step ? ::testing::AssertionSuccess() << report : ::testing::AssertionFailure() << report;
}

TEST(CompilationSync, EveryBeepStaysWithItsFlashAtEveryJoin) {
    ScratchDir dir;
    // 4 × 13 = 52 s of source.
    const double seconds = kMarkEvery * (kClips + 1);
    const std::string cam30 = dir.file("cam 30.mp4"), cam25 = dir.file("cam 25.mp4"),
                      cam2997 = dir.file("cam 29.97.mp4");
    {
        // Each jthread joins when this block ends, so all three sources are written before the
        // first cut is requested.
        std::vector<std::jthread> makers;
        makers.emplace_back([&] { make_flash_beep_camera(cam30, "30", 120, seconds); });
        makers.emplace_back([&] { make_flash_beep_camera(cam25, "25", 100, seconds); });
        makers.emplace_back([&] { make_flash_beep_camera(cam2997, "30000/1001", 120, seconds); });
    }
    // The rows at 0.5x and 0.25x use a span of 1 s. Their clips become 2 s and 4 s long after
    // slowing.
    std::vector<Compilation> table{
        {"copies at 1x", {cam30}, json::object(), 3, 30, dir.file("copies.mp4")},
        {"re-encoded at 2x", {cam30}, {{"playbackSpeed", 2}}, 3, 30, dir.file("x2.mp4")},
        {"re-encoded at 4x", {cam30}, {{"playbackSpeed", 4}}, 3, 30, dir.file("x4.mp4")},
        {"re-encoded at 0.5x", {cam30}, {{"playbackSpeed", 0.5}}, 1, 30, dir.file("x0.5.mp4")},
        {"re-encoded at 0.25x", {cam30}, {{"playbackSpeed", 0.25}}, 1, 30, dir.file("x0.25.mp4")},
        {"normalised angles of 25, 29.97 and 30 fps to 29.97",
         {cam25, cam2997, cam30},
         {{"playbackSpeed", 1}, {"target", target(30000, 1001)}},
         3,
         30000.0 / 1001,
         dir.file("angles.mp4")},
        {"normalised 29.97 fps at 0.25x to 25",
         {cam2997},
         {{"playbackSpeed", 0.25}, {"target", target(25, 1)}},
         1,
         25,
         dir.file("angle x0.25.mp4")},
    };

    // Clip k spans the flash at 4 (k + 1) s in its middle (3 s; 1 s at 0.25x).
    std::vector<json> cuts;
    // Request ids follow push order, so clip k of row c gets id c × kClips + k. The check after
    // the cuts relies on this.
    for (std::size_t c = 0; c < table.size(); ++c) {
        for (int k = 0; k < kClips; ++k) {
            Compilation& compilation = table[c];
            compilation.clips.push_back(dir.file("clip " + std::to_string(c) + " " + std::to_string(k) + ".mp4"));
            // For k = 0 with a span of 3, the clip starts at 4 − 1.5 = 2.5 s and its flash lands
            // at 1.5 s. The angles row takes its sources in turn, cam25, cam2997, cam30, so
            // neighbouring clips come from different rates.
            cuts.push_back(clip_call(static_cast<int>(cuts.size()), compilation.sources[k % compilation.sources.size()],
                                     compilation.clips.back(), kMarkEvery * (k + 1) - compilation.span / 2,
                                     compilation.span, compilation.extra));
        }
    }
    // The answers are read by request id. Each must be the output path that was asked for before
    // any merge is sent.
    const auto cut = answer_texts_by_id(cuts);
    std::vector<json> merges;
    for (std::size_t c = 0; c < table.size(); ++c) {
        for (int k = 0; k < kClips; ++k) ASSERT_EQ(cut.at(static_cast<int>(c) * kClips + k), table[c].clips[k]);
        // One merge per row, with the row index as its id, joining the clips in cut order.
        merges.push_back({{"id", c},
                          {"cmd", "ffmpeg_merge"},
                          {"args", {{"clipPaths", table[c].clips}, {"outputPath", table[c].output}}}});
    }
    const auto merged = answer_texts_by_id(merges);

    for (std::size_t c = 0; c < table.size(); ++c) {
        const Compilation& compilation = table[c];
        ASSERT_EQ(merged.at(static_cast<int>(c)), compilation.output) << compilation.label;
        // The expected rate is the row's output rate, so the tolerance is one frame of the
        // compilation and not of the sources.
        EXPECT_TRUE(in_step_at_every_join(compilation.output, kClips, compilation.output_fps)) << compilation.label;
    }
}

// Returns 0 for an empty list instead of dividing by zero.
double mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double value : values) sum += value;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// Slow motion of the sound formats cameras write besides AAC: every beep
// lies where its source's lies, stretched with the speed (one 7 ms before
// its flash lies 28 ms before it at 0.25x), and is as loud as the source's
// all along.
TEST(CompilationSync, SlowMotionOfEverySoundFormatStaysInStepAndAtItsLevel) {
    ScratchDir dir;
    // The same H.264 options as the default camera.
    const std::vector<std::string> h264 = CameraCodecs{}.picture;
    // A keyframe every 60 frames, which is 2 s at the 30 fps used here.
    const std::vector<std::string> vp9{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g", "60"};
    const std::vector<std::string> mpeg4{"-c:v", "mpeg4", "-q:v", "5", "-g", "60"};
    const struct {
        std::string label, file;
        CameraCodecs codecs;
    } sources[] = {
        // Stamped by the chunk: a time base of one frame of picture and one of sound.
        {"MPEG-4 and MP3 in AVI", "mp3.avi", {mpeg4, {"-c:a", "libmp3lame", "-b:a", "128k"}, "stereo", 44100}},
        {"AC-3 in Matroska", "ac3.mkv", {h264, {"-c:a", "ac3"}}},
        {"PCM in QuickTime", "pcm.mov", {h264, {"-c:a", "pcm_s16le"}}},
        {"VP9 and Opus in WebM", "opus.webm", {vp9, {"-c:a", "libopus"}}},
    };
    // Both speeds slow the clip down. Each 1 s cut becomes 2 s or 4 s.
    const double speeds[] = {0.25, 0.5};
    {
        std::vector<std::jthread> makers;
        for (const auto& source : sources) {
            // The lambda captures `source` by reference, which refers to an element of `sources`.
            // That array outlives the threads, which join at the end of the block.
            makers.emplace_back([&] {
                make_flash_beep_camera(dir.file(source.file), "30", 120, kMarkEvery * (kClips + 1), source.codecs);
            });
        }
    }

    // Clip k spans 1 s around the mark at 4 (k + 1) s, the flash 4 (k + 1) ms
    // after it: each clip starts at another point of the frames' grid.
    std::vector<json> cuts;
    // One list of clips per pair of source and speed, in source-major order. The later `row`
    // counter walks the same order.
    std::vector<std::vector<std::string>> clips;
    for (const auto& source : sources) {
        for (const double speed : speeds) {
            clips.emplace_back();
            for (int k = 0; k < kClips; ++k) {
                clips.back().push_back(
                    dir.file(source.file + " " + number_text(speed) + " " + std::to_string(k) + ".mp4"));
                // Each clip starts 0.5 s before the mark and lasts 1 s of source.
                cuts.push_back(clip_call(static_cast<int>(cuts.size()), dir.file(source.file), clips.back().back(),
                                         kMarkEvery * (k + 1) - 0.5, 1, {{"playbackSpeed", speed}}));
            }
        }
    }
    const auto cut = answer_texts_by_id(cuts);
    std::vector<json> merges;
    for (std::size_t row = 0; row < clips.size(); ++row) {
        // Ids again run row × kClips + k, following push order.
        for (int k = 0; k < kClips; ++k) ASSERT_EQ(cut.at(static_cast<int>(row) * kClips + k), clips[row][k]);
        merges.push_back(
            {{"id", row},
             {"cmd", "ffmpeg_merge"},
             {"args", {{"clipPaths", clips[row]}, {"outputPath", dir.file(std::to_string(row) + ".mp4")}}}});
    }
    const auto merged = answer_texts_by_id(merges);

    // Advanced once per speed inside the source loop, so it matches the order in which `clips` was
    // built.
    std::size_t row = 0;
    for (const auto& source : sources) {
        // The source's own beep-minus-flash offsets and beep loudness are measured first. The test
        // then compares against what the source carries, not against zero.
        const std::vector<double> own_flashes = flash_times(decoded_frames(dir.file(source.file)));
        const DecodedSound own_sound = decoded_sound(dir.file(source.file));
        const std::vector<double> own_beeps = beep_times(own_sound);
        ASSERT_EQ(own_beeps.size(), own_flashes.size()) << source.label;
        std::vector<double> own_offsets;
        for (std::size_t k = 0; k < own_beeps.size(); ++k) own_offsets.push_back(own_beeps[k] - own_flashes[k]);
        // A 0.1 s window is the length of one beep in the source.
        const double own_level = mean(beep_levels(own_sound, own_beeps, 0.1));
        for (const double speed : speeds) {
            const std::string output = dir.file(std::to_string(row) + ".mp4");
            ASSERT_EQ(merged.at(static_cast<int>(row++)), output) << source.label;
            const std::vector<double> flashes = flash_times(decoded_frames(output));
            const DecodedSound sound = decoded_sound(output);
            // Slow motion stretches each beep by 1/speed, so 0.1 s becomes 0.4 s at 0.25x. The
            // arguments scale the same way.
            const std::vector<double> beeps = beep_times(sound, 0.03 / speed);
            // For example, a mean source offset of 7 ms becomes 14 ms at 0.5x.
            const double expected = mean(own_offsets) / speed;
            const std::vector<double> levels = beep_levels(sound, beeps, 0.1 / speed);
            std::ostringstream figures;
            figures << source.label << " at " << speed << "x: " << flashes.size() << " flashes, " << beeps.size()
                    << " beeps; beep minus flash per clip, ms:";
            bool in_step = flashes.size() == kClips && beeps.size() == flashes.size();
            for (std::size_t k = 0; k < std::min(flashes.size(), beeps.size()); ++k) {
                figures << " " << std::lround((beeps[k] - flashes[k]) * 1000);
                // The tolerance around the expected offset is one frame at 30000/1001 plus 0.5 ms,
                // about 33.9 ms, at both speeds.
                in_step = in_step && std::fabs(beeps[k] - flashes[k] - expected) <= 1001 / 30000.0 + 0.0005;
            }
            figures << " (expected " << std::lround(expected * 1000) << "); levels, dB:";
            bool at_level = true;
            for (const double level : levels) {
                // Levels are rounded to 0.1 dB for printing only; the check uses the unrounded
                // value.
                figures << " " << std::lround(level * 10) / 10.0;
                // Every beep must stay within 3 dB of the source's mean level, at any point of the
                // compilation.
                at_level = at_level && std::fabs(level - own_level) <= 3;
            }
            figures << " (the source's " << std::lround(own_level * 10) / 10.0 << ")";
            std::cout << figures.str() << "\n";
            EXPECT_TRUE(in_step) << figures.str();
            EXPECT_TRUE(at_level) << figures.str();
        }
    }
}

// 10 s of 320×180 picture with a keyframe every second; a 1 kHz tone only
// over [sound_from, sound_to).
void make_partly_sounding(const std::string& path, double sound_from, double sound_to) {
    // The sine lasts sound_to − sound_from seconds, and asetpts shifts it to start at sound_from.
    // For (2, 10) that is an 8 s tone over [2, 10). A GOP of 30 at 30 fps puts a keyframe on every
    // whole second.
    run_ffmpeg(
        {"-f",          "lavfi",
         "-i",          "testsrc2=size=320x180:rate=30:duration=10",
         "-f",          "lavfi",
         "-i",          "sine=frequency=1000:sample_rate=48000:duration=" + std::to_string(sound_to - sound_from),
         "-af",         "asetpts=PTS+" + std::to_string(sound_from) + "/TB",
         "-c:v",        "libx264",
         "-preset",     "veryfast",
         "-bf",         "2",
         "-g",          "30",
         "-pix_fmt",    "yuv420p",
         "-c:a",        "aac",
         "file:" + path});
}

// Returns −1 when the stream or its duration is missing, which makes the EXPECT_NEAR checks below
// fail. ffprobe writes the duration as a string, hence stod.
double stream_seconds(const json& probe, const std::string& kind) {
    const json* stream = first_stream(probe, kind);
    if (stream == nullptr || !stream->contains("duration")) return -1;
    return std::stod((*stream)["duration"].get<std::string>());
}

// The share of each second of a file's sound that is loud.
std::vector<double> loud_share_by_second(const std::string& path) {
    const DecodedSound sound = decoded_sound(path);
    std::vector<double> shares;
    // Treats each run of 48000 samples as one second and drops any shorter tail. A 3.7 s sound
    // therefore gives three shares.
    for (std::size_t at = 0; at + 48000 <= sound.samples.size(); at += 48000) {
        int loud = 0;
        // A sample counts as loud when its magnitude exceeds 0.05.
        for (std::size_t i = at; i < at + 48000; ++i) loud += std::fabs(sound.samples[i]) > 0.05 ? 1 : 0;
        shares.push_back(loud / 48000.0);
    }
    return shares;
}

TEST(SoundCoverage, ClipsOfSoundThatEndsEarlyOrStartsLateLastAsPlannedWithSound) {
    ScratchDir dir;
    const std::string early = dir.file("sound ends at 3.mp4"), late = dir.file("sound starts at 2.mp4");
    {
        // One file is built on another thread and the other here. The jthread joins at the end of
        // the block, before either file is used.
        std::jthread one([&] { make_partly_sounding(early, 0, 3); });
        make_partly_sounding(late, 2, 10);
    }
    // Normalised cases target 30/1 fps, the rate of the sources.
    const json normalised = {{"playbackSpeed", 1}, {"target", target(30, 1)}};
    const struct {
        std::string label, source;
        double start, length, speed;
        json extra;
    } cases[] = {
        {"copy past the sound's end", early, 7, 2, 1, json::object()},
        {"copy across the sound's end", early, 2, 4, 1, json::object()},
        {"normalised across the sound's end", early, 3, 4, 1, normalised},
        {"0.25x across the sound's end", early, 3, 4, 0.25, {{"playbackSpeed", 0.25}}},
        {"copy before the sound starts", late, 0, 1.5, 1, json::object()},
        {"2x before the sound starts", late, 0, 1.5, 2, {{"playbackSpeed", 2}}},
        {"normalised across the sound's start", late, 1, 2, 1, normalised},
        {"copy with sound", late, 4, 2, 1, json::object()},
    };
    std::vector<json> calls;
    std::vector<std::string> outputs;
    for (const auto& c : cases) {
        // Output i and request id i are pushed together, so results.at(i) belongs to cases[i].
        outputs.push_back(dir.file("clip " + std::to_string(outputs.size()) + ".mp4"));
        calls.push_back(
            clip_call(static_cast<int>(calls.size()), c.source, outputs.back(), c.start, c.length, c.extra));
    }
    const auto results = answer_texts_by_id(calls);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ASSERT_EQ(results.at(static_cast<int>(i)), outputs[i]) << c.label;
        const json probe = probe_json(outputs[i]);
        // The planned length is source length / speed. For example, 4 s at 0.25x gives 16 s, and
        // 1.5 s at 2x gives 0.75 s.
        const double planned = c.length / c.speed;
        // A copy starts on a keyframe (here whole seconds) and holds its
        // B-frame delay; its file runs about 0.2 s longer than the span.
        EXPECT_NEAR(duration_seconds(probe), planned, c.extra.empty() ? 0.25 : 0.05) << c.label;
        // Both the video and audio streams must span the planned length on their own. A clip whose
        // source has no sound for part of the span must still carry a full sound track.
        EXPECT_NEAR(stream_seconds(probe, "video"), planned, 0.1) << c.label;
        EXPECT_NEAR(stream_seconds(probe, "audio"), planned, 0.1) << c.label;
    }

    // The first clip has no sound of the source, the second has it all along.
    const std::string merged = dir.file("merged.mp4");
    // Joins clip 4, a copy of 0–1.5 s from before the sound starts, with clip 7, a copy of 4–6 s
    // where the tone plays.
    const auto joined =
        answer_texts_by_id({{{"id", 0},
                             {"cmd", "ffmpeg_merge"},
                             {"args", {{"clipPaths", {outputs[4], outputs[7]}}, {"outputPath", merged}}}}});
    ASSERT_EQ(joined.at(0), merged);
    const std::vector<double> loud = loud_share_by_second(merged);
    // The join is about 3.5 s long, so at least three whole seconds must be measurable.
    ASSERT_GE(loud.size(), 3u);
    // The first second lies wholly within the silent first clip.
    EXPECT_LT(loud[0], 0.01);
    // Second 2 falls inside the second clip, which starts about 1.5 s in, where the tone plays
    // throughout.
    EXPECT_GT(loud[2], 0.5);
}

// The streams of one ffprobe'd file of this kind: codec and channels.
struct SoundStream {
    std::string codec;
    int channels = 0;
};

// Returns an empty codec and 0 channels when the probe is not an object or has no audio stream.
// Any channel check against a real count then fails.
SoundStream sound_stream(const std::string& path) {
    const json probe = probe_json(path);
    if (!probe.is_object()) return {};
    const json* stream = first_stream(probe, "audio");
    if (stream == nullptr) return {};
    return {stream->value("codec_name", ""), stream->value("channels", 0)};
}

// Copies per source in the last two tests.
constexpr int kCopies = 6;

// Copies of [4 (k + 1) - 1.5, + 3) s of `source` for k < kCopies, made as
// the page makes them; their paths.
std::vector<std::string> copies_around_flashes(const ScratchDir& dir, const std::string& name,
                                               const std::string& source, double mark_every, double first_mark) {
    std::vector<json> calls;
    std::vector<std::string> clips;
    for (int k = 0; k < kCopies; ++k) {
        clips.push_back(dir.file(name + " clip " + std::to_string(k) + ".mp4"));
        // Each copy runs from 1.5 s before its flash for 3 s, so the flash sits at 1.5 s in every
        // clip. For example, with first_mark 4.004 and k = 0 the start is 2.504. An empty object
        // selects ffmpeg_clip.
        calls.push_back(clip_call(k, source, clips.back(), first_mark + mark_every * k - 1.5, 3, json::object()));
    }
    const auto cut = answer_texts_by_id(calls);
    // EXPECT instead of ASSERT, because gtest's ASSERT macros only compile in functions that
    // return void.
    for (int k = 0; k < kCopies; ++k) EXPECT_EQ(cut.at(k), clips[k]) << name;
    return clips;
}

// Sends a single merge with id 0 and returns its answer. .at(0) throws when no answer has that id.
std::string merged_text(const std::vector<std::string>& clips, const std::string& output) {
    return answer_texts_by_id(
               {{{"id", 0}, {"cmd", "ffmpeg_merge"}, {"args", {{"clipPaths", clips}, {"outputPath", output}}}}})
        .at(0);
}

TEST(CompilationSync, CopiesOfEverySoundFormatMergeInStepWithTheirChannels) {
    ScratchDir dir;
    const std::vector<std::string> h264{"-c:v",     "libx264", "-preset", "veryfast",          "-bf",
                                        "2",        "-g",      "600",     "-force_key_frames", "expr:gte(t,n_forced*2)",
                                        "-pix_fmt", "yuv420p"};
    const std::vector<std::string> vp9{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g", "60"};
    const std::vector<std::string> mpeg4{"-c:v", "mpeg4", "-q:v", "5", "-g", "60"};
    const struct {
        std::string label, file;
        CameraCodecs codecs;
        int channels;
    } sources[] = {
        {"AC-3 5.1(side) in MP4", "ac3 side.mp4", {h264, {"-c:a", "ac3"}, "5.1(side)", 48000}, 6},
        {"AC-3 5.1 in Matroska", "ac3.mkv", {h264, {"-c:a", "ac3"}, "5.1", 48000}, 6},
        {"E-AC-3 in MP4", "eac3.mp4", {h264, {"-c:a", "eac3"}, "stereo", 48000}, 2},
        {"MP3 in AVI", "mp3.avi", {mpeg4, {"-c:a", "libmp3lame", "-b:a", "128k"}, "stereo", 44100}, 2},
        {"Opus in Matroska", "opus.mkv", {h264, {"-c:a", "libopus"}, "stereo", 48000}, 2},
        {"Opus in WebM", "opus.webm", {vp9, {"-c:a", "libopus"}, "stereo", 48000}, 2},
        {"PCM in QuickTime", "pcm.mov", {h264, {"-c:a", "pcm_s16le"}, "stereo", 48000}, 2},
        {"mono AAC in MP4", "mono.mp4", {h264, {"-c:a", "aac"}, "mono", 48000}, 1},
    };
    // 120 frames at 30000/1001 fps is 4.004 s between flashes.
    constexpr double kMarkAt = 120 / (30000.0 / 1001);  // 29.97 fps, a flash every 120 frames
    {
        std::vector<std::jthread> makers;
        for (const auto& source : sources) {
            makers.emplace_back([&] {
                // 4.004 × 7 ≈ 28 s, which leaves room for 1.5 s around the sixth flash at 24.024
                // s.
                make_flash_beep_camera(dir.file(source.file), "30000/1001", 120, kMarkAt * (kCopies + 1),
                                       source.codecs);
            });
        }
    }
    // `runs` is declared after `sources`, so it is destroyed first. The jthreads join before the
    // array they reference goes away.
    std::vector<std::jthread> runs;
    for (const auto& source : sources) {
        runs.emplace_back([&] {
            const std::vector<std::string> clips =
                copies_around_flashes(dir, source.file, dir.file(source.file), kMarkAt, kMarkAt);
            // Each copy must keep its source's channel count, for example 6 for the two 5.1
            // layouts and 1 for mono.
            for (const std::string& clip : clips) EXPECT_EQ(sound_stream(clip).channels, source.channels) << clip;
            const std::string output = dir.file(source.file + " merged.mp4");
            // Inside the lambda, ASSERT leaves only that thread's lambda; the other sources still
            // run.
            ASSERT_EQ(merged_text(clips, output), output) << source.label;
            EXPECT_EQ(sound_stream(output).channels, source.channels) << source.label;
            EXPECT_TRUE(in_step_at_every_join(output, kCopies, 30000.0 / 1001)) << source.label;
        });
    }
}

// A compilation cut again around its flashes and merged again, twice: each
// round keeps every beep with its flash.
TEST(CompilationSync, MergesOfMergesStayInStep) {
    ScratchDir dir;
    constexpr double kMarkAt = 120 / (30000.0 / 1001);
    // Sound a merge re-encodes to AAC at 44.1 kHz, as an old camera writes it.
    std::string source = dir.file("cam 29.97.avi");
    // An MPEG-4 and MP3 AVI at 44.1 kHz.
    make_flash_beep_camera(source, "30000/1001", 120, kMarkAt * (kCopies + 1),
                           {{"-c:v", "mpeg4", "-q:v", "5", "-g", "60"}, {"-c:a", "libmp3lame"}, "stereo", 44100});
    // Round 0 copies from the camera file; later rounds copy from the previous merge.
    std::vector<std::string> clips = copies_around_flashes(dir, "round 0", source, kMarkAt, kMarkAt);
    for (int round = 1; round <= 3; ++round) {
        const std::string output = dir.file("round " + std::to_string(round) + ".mp4");
        ASSERT_EQ(merged_text(clips, output), output) << "round " << round;
        // ASSERT, because the re-cut below indexes flashes[0..5]. A passing check guarantees
        // exactly kCopies flashes.
        ASSERT_TRUE(in_step_at_every_join(output, kCopies, 30000.0 / 1001)) << "round " << round;
        // Flash instants in this round's merge become the centres of the next round's cuts.
        const std::vector<double> flashes = flash_times(decoded_frames(output));
        // Round 3 is only merged and checked; it is not cut again.
        if (round == 3) break;
        // Every flash is cut again in the middle of a 3 s clip.
        std::vector<json> calls;
        // This round's clips replace the previous ones and feed the next round's merge.
        clips.clear();
        for (int k = 0; k < kCopies; ++k) {
            clips.push_back(dir.file("round " + std::to_string(round) + " clip " + std::to_string(k) + ".mp4"));
            // For a flash at 1.5 s the cut starts at 0, so the flash again sits in the middle of a
            // 3 s copy.
            calls.push_back(clip_call(k, output, clips.back(), flashes[k] - 1.5, 3, json::object()));
        }
        const auto cut = answer_texts_by_id(calls);
        for (int k = 0; k < kCopies; ++k) ASSERT_EQ(cut.at(k), clips[k]);
    }
}

}  // namespace
}  // namespace tessaline
