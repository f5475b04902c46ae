// Sources as cameras and phones write them, cut through tessaline-invoke and
// judged from the decoded picture and sound: odd frame sizes, pixels that
// are not square, PCM sound and ProRes picture, a picture that ends before
// its sound, two sound tracks, and files that are no video container.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/camera_sources.h"
#include "support/invoke_runner.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using namespace testing;

// With extra arguments, the request is ffmpeg_clip_v2 and the extras are merged into args,
// replacing any key of the same name. Without them it is plain ffmpeg_clip. These tests send
// playbackSpeed and target only through v2.
json clip_call(int id, const std::string& video, const std::string& output, const std::string& start,
               const std::string& duration, const std::optional<json>& extra = std::nullopt) {
    json args = {{"videoPath", video}, {"outputPath", output}, {"startTime", start}, {"duration", duration}};
    if (extra) args.update(*extra);
    return {{"id", id}, {"cmd", extra ? "ffmpeg_clip_v2" : "ffmpeg_clip"}, {"args", args}};
}

// The request's only argument is videoPath; it serves ffmpeg_probe and get_video_duration.
json path_call(int id, const char* cmd, const std::string& video) {
    return {{"id", id}, {"cmd", cmd}, {"args", {{"videoPath", video}}}};
}

// Gives the output frame size at a fixed 30/1 frame rate; ensureAudio is sent in every case.
json target(int width, int height, bool ensure_audio = false) {
    return {{"width", width}, {"height", height}, {"fpsNum", 30}, {"fpsDen", 1}, {"ensureAudio", ensure_audio}};
}

// Returns "(none)" when the file holds no stream of that kind.
std::string codec_of(const std::string& path, const std::string& kind) {
    const json probe = probe_json(path);
    const json* stream = first_stream(probe, kind);
    return stream ? (*stream)["codec_name"].get<std::string>() : "(none)";
}

// A probe without a streams key counts 0. Each comparison adds 1 or 0.
std::size_t stream_count(const std::string& path, const std::string& kind) {
    const json probe = probe_json(path);
    std::size_t count = 0;
    if (!probe.is_object() || !probe.contains("streams")) return count;
    for (const auto& stream : probe["streams"]) count += stream.value("codec_type", "") == kind;
    return count;
}

// How many frames of each kind decode, by kind ("video", "audio").
std::map<std::string, int> decoded_frame_counts(const std::string& path) {
    // With -count_frames, ffprobe decodes the streams and prints one "type,count" line per stream;
    // csv=p=0 drops the section name. The file: prefix makes ffmpeg read the path as a local file
    // whatever characters it holds.
    const ProcessOutput run =
        run_process(ffprobe_path(), {"-v", "error", "-count_frames", "-show_entries",
                                     "stream=codec_type,nb_read_frames", "-of", "csv=p=0", "file:" + path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::map<std::string, int> counts;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        // The counts of several streams of one kind add up; a line without a comma is skipped.
        if (comma != std::string::npos) counts[line.substr(0, comma)] += std::stoi(line.substr(comma + 1));
    }
    return counts;
}

// The checksums of each stream's packets, by stream index: a stream copy
// keeps its source's.
std::map<int, std::set<std::string>> packet_hashes(const std::string& path) {
    // -show_data_hash MD5 adds a hash to each packet, so every packet line reads
    // "stream_index,hash".
    const ProcessOutput run =
        run_process(ffprobe_path(), {"-v", "error", "-show_data_hash", "MD5", "-show_entries",
                                     "packet=stream_index,data_hash", "-of", "csv=p=0", "file:" + path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::map<int, std::set<std::string>> hashes;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Lines of side data have no stream index.
        const auto comma = line.find(',');
        // A line is kept only when the text before its first comma is non-empty and all digits.
        // find_first_not_of must land exactly on that comma. A line opening with a letter fails,
        // because its first non-digit is at 0.
        if (comma == std::string::npos || comma == 0 || line.find_first_not_of("0123456789") != comma) continue;
        hashes[std::stoi(line.substr(0, comma))].insert(line.substr(comma + 1));
    }
    return hashes;
}

// True only when every clip packet has an identical packet in the source. An empty clip set gives
// false, so a stream with no packets is never taken for a copy.
bool all_found(const std::set<std::string>& packets, const std::set<std::string>& in) {
    if (packets.empty()) return false;
    for (const auto& packet : packets) {
        if (!in.count(packet)) return false;
    }
    return true;
}

// Every flash has its beep, within a frame.
void expect_picture_and_sound_in_step(const DecodedFrames& frames, const std::string& clip,
                                      std::size_t flashes_expected, const std::string& label) {
    // Both counts must match before flashes and beeps are paired by index. The 1/30 s tolerance is
    // one frame at 30 fps.
    const std::vector<double> flashes = flash_times(frames);
    const std::vector<double> beeps = beep_times(decoded_sound(clip));
    ASSERT_EQ(flashes.size(), flashes_expected) << label;
    ASSERT_EQ(beeps.size(), flashes_expected) << label;
    for (std::size_t k = 0; k < flashes.size(); ++k) EXPECT_NEAR(beeps[k], flashes[k], 1.0 / 30) << label << " " << k;
}

// Two 853×479 sources, one WebM with VP9 and Opus, one AVI with MPEG-4 and MP3, are each cut three
// ways. frame_* is the encoded frame size; width and height are the picture area inside any bars,
// checked within one pixel. Every clip's sound must come out as AAC.
TEST(OddFrameSizes, EveryReencodeIsEvenAndKeepsTheWholePicture) {
    ScratchDir dir;
    const std::string webm = dir.file("screen recording.webm");
    const std::string avi = dir.file("old camera.avi");
    make_camera_source(webm, {.width = 853,
                              .height = 479,
                              .seconds = 2,
                              .picture_codec = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                                "-pix_fmt", "yuv420p"},
                              .sound_codec = {"-c:a", "libopus"},
                              .format = "webm"});
    make_camera_source(avi, {.width = 853,
                             .height = 479,
                             .seconds = 2,
                             .picture_codec = {"-c:v", "mpeg4", "-pix_fmt", "yuv420p"},
                             .sound_codec = {"-c:a", "libmp3lame"},
                             .format = "avi"});
    struct Case {
        std::string source;
        json extra;
        int frame_width, frame_height, width, height;
    };
    std::vector<Case> cases;
    // Per source, the first case pads 853×479 to 854×480 and keeps the picture at 853×479. The
    // second meets an even target exactly. The third rounds 639×359 up to 640×360.
    for (const std::string& source : {webm, avi}) {
        // Without a target the picture keeps its pixels: one black line
        // right and below makes the frame even.
        cases.push_back({source, {{"playbackSpeed", 2}}, 854, 480, 853, 479});
        cases.push_back({source, {{"target", target(854, 480)}}, 854, 480, 854, 480});
        // An odd target comes out at the nearest even size.
        cases.push_back({source, {{"target", target(639, 359)}, {"playbackSpeed", 0.5}}, 640, 360, 640, 360});
    }
    std::vector<json> calls;
    // All calls go out as one batch. Each case's index is both its id and its output name, so
    // answers are looked up by id.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        calls.push_back(clip_call(static_cast<int>(i), cases[i].source, dir.file("clip " + std::to_string(i) + ".mp4"),
                                  "00:00:00.000", "00:00:01.000", cases[i].extra));
    }
    const auto results = answers_by_id(calls);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string label = c.source + " " + c.extra.dump();
        const std::string clip = dir.file("clip " + std::to_string(i) + ".mp4");
        // A successful clip answers with its own output path.
        ASSERT_EQ(results.at(static_cast<int>(i)), clip) << label;
        const PictureArea area = picture_area(clip);
        EXPECT_EQ(area.frame_width, c.frame_width) << label;
        EXPECT_EQ(area.frame_height, c.frame_height) << label;
        EXPECT_NEAR(area.width, c.width, 1) << label;
        EXPECT_NEAR(area.height, c.height, 1) << label;
        EXPECT_EQ(codec_of(clip, "audio"), "aac") << label;
    }
}

// The shown width is width × SAR: 1440 × 4/3 = 1920 and 720 × 16/15 = 768. The 90-degree copy
// turns 1920×1080 into a shown 1080×1920. PAL's 768×576 is 4:3, so at a height of 360 its width is
// 480. A 16:9 picture in 480×360 is 480 wide and 270 high.
TEST(NonSquarePixels, TheShapeAsShownIsFittedIntoTheTarget) {
    ScratchDir dir;
    const std::string hdv = dir.file("hdv.mp4");
    const std::string pal = dir.file("pal.mp4");
    const std::string hdv_turned = dir.file("hdv turned.mp4");
    make_camera_source(hdv, {.width = 1440, .height = 1080, .sar = "4/3", .seconds = 1});
    make_camera_source(pal, {.width = 720, .height = 576, .sar = "16/15", .seconds = 1});
    make_rotated_copy(hdv, hdv_turned, 90);
    // ffprobe prints the ratio with a colon, which confirms the source really carries 4/3.
    ASSERT_EQ(probe_json(hdv)["streams"][0]["sample_aspect_ratio"], "4:3");
    struct {
        std::string source;
        json target;
        int width, height;
    } cases[] = {
        {hdv, target(640, 360), 640, 360},         // shown 1920×1080: fills 16:9
        {pal, target(640, 360), 480, 360},         // shown 768×576: 4:3 with bars
        {hdv_turned, target(360, 640), 360, 640},  // shown 1080×1920: fills 9:16
        {hdv, target(480, 360), 480, 270},         // 16:9 into 4:3: bars above and below
    };
    std::vector<json> calls;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        calls.push_back(clip_call(static_cast<int>(i), cases[i].source, dir.file("clip " + std::to_string(i) + ".mp4"),
                                  "00:00:00.000", "00:00:01.000", json{{"target", cases[i].target}}));
    }
    const auto results = answers_by_id(calls);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string clip = dir.file("clip " + std::to_string(i) + ".mp4");
        ASSERT_EQ(results.at(static_cast<int>(i)), clip) << i;
        const PictureArea area = picture_area(clip);
        // The frame equals the target, bars included; the picture area may differ from the
        // expected size by 2 pixels.
        EXPECT_EQ(area.frame_width, c.target["width"].get<int>()) << i;
        EXPECT_EQ(area.frame_height, c.target["height"].get<int>()) << i;
        EXPECT_NEAR(area.width, c.width, 2) << i;
        EXPECT_NEAR(area.height, c.height, 2) << i;
        // A 1:1 ratio in the clip shows the pixels were resampled to square ones rather than
        // relabelled.
        EXPECT_EQ(probe_json(clip)["streams"][0]["sample_aspect_ratio"], "1:1") << i;
    }
}

// H.264 and HEVC pictures must be copied into MP4, while ProRes is re-encoded to H.264. AAC sound
// must be copied, while PCM is re-encoded to AAC. "camera pcm.mp4" is muxed as MOV despite its
// name.
TEST(CameraCodecs, ACopyIntoMp4KeepsWhatMp4HoldsAndConvertsTheRest) {
    ScratchDir dir;
    // -g 15 puts a keyframe every 15 frames, which is every 0.5 s at 30 fps, so 1.5 s falls on
    // one.
    const std::vector<std::string> h264{"-c:v", "libx264", "-preset", "ultrafast", "-g", "15", "-pix_fmt", "yuv420p"};
    const std::vector<std::string> prores{"-c:v", "prores_ks", "-profile:v", "0"};
    struct Case {
        std::string name;
        std::vector<std::string> picture, sound;
        std::string format;
        std::string picture_out, sound_out;
        bool picture_copied;
        // The default means only the PCM cases expect their sound to be re-encoded.
        bool sound_copied = true;
    } cases[] = {
        {"camera pcm.mov", h264, {"-c:a", "pcm_s16be"}, "mov", "h264", "aac", true, false},
        {"camera pcm.mp4", h264, {"-c:a", "pcm_s24le"}, "mov", "h264", "aac", true, false},
        {"prores pcm.mov", prores, {"-c:a", "pcm_s16le"}, "mov", "h264", "aac", false, false},
        {"prores aac.mov", prores, {"-c:a", "aac"}, "mov", "h264", "aac", false},
        {"h264 aac.mov", h264, {"-c:a", "aac"}, "mov", "h264", "aac", true},
        {"hevc 10-bit 5.1.mp4",
         {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error:keyint=15", "-pix_fmt",
          "yuv420p10le"},
         {"-c:a", "aac", "-ac", "6"},
         "mp4",
         "hevc",
         "aac",
         true},
    };
    std::vector<json> calls;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Cases alternate between the two commands: even indices send plain ffmpeg_clip, odd ones
        // ffmpeg_clip_v2 at speed 1.
        const Case& c = cases[i];
        make_camera_source(dir.file(c.name),
                           {.seconds = 4, .picture_codec = c.picture, .sound_codec = c.sound, .format = c.format});
        // Speed 1: the copy of the single-video run, by both commands.
        const std::optional<json> speed_one =
            i % 2 == 0 ? std::nullopt : std::optional<json>(json{{"playbackSpeed", 1}});
        // [1.5, 3.5) starts on a keyframe and holds the flashes of seconds 2 and 3.
        calls.push_back(clip_call(static_cast<int>(i), dir.file(c.name), dir.file("clip " + c.name + ".mp4"),
                                  "00:00:01.500", "00:00:02.000", speed_one));
    }
    const auto results = answers_by_id(calls);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string clip = dir.file("clip " + c.name + ".mp4");
        ASSERT_EQ(results.at(static_cast<int>(i)), clip) << c.name;
        const json probe = probe_json(clip);
        EXPECT_EQ((*first_stream(probe, "video"))["codec_name"], c.picture_out) << c.name;
        EXPECT_EQ((*first_stream(probe, "audio"))["codec_name"], c.sound_out) << c.name;
        // Source and clip hold the picture first and the sound second.
        const auto source_packets = packet_hashes(dir.file(c.name));
        const auto clip_packets = packet_hashes(clip);
        // .at throws if either file lacks stream 0 or stream 1, ending the test rather than
        // passing quietly.
        EXPECT_EQ(all_found(clip_packets.at(0), source_packets.at(0)), c.picture_copied) << c.name;
        // AAC that covers the span is copied as recorded; other sound is
        // re-encoded to AAC.
        EXPECT_EQ(all_found(clip_packets.at(1), source_packets.at(1)), c.sound_copied) << c.name;
        const DecodedFrames frames = decoded_frames(clip);
        expect_picture_and_sound_in_step(frames, clip, 2, c.name);
        // Two seconds at 30 fps is 60 frames; the ±2 allows for frames at the cut edges.
        EXPECT_NEAR(frames.lumas.size(), 60, 2) << c.name;
    }
}

// Each source holds 8 s of sound but only 5 s of picture. The file's duration follows the sound
// (about 8 s), so the refusal must come from the picture's own end. Two containers, four command
// shapes and two starts make 16 calls, and every one must fail.
TEST(PictureEndsBeforeTheSound, ASpanAfterThePictureFailsForEveryClipCommand) {
    ScratchDir dir;
    const std::string mp4 = dir.file("short picture.mp4");
    const std::string mkv = dir.file("short picture.mkv");
    make_camera_source(mp4, {.seconds = 8, .picture_seconds = 5});
    make_camera_source(mkv, {.seconds = 8, .picture_seconds = 5, .format = "matroska"});
    ASSERT_NEAR(duration_seconds(probe_json(mp4)), 8, 0.1);

    // nullopt sends plain ffmpeg_clip. The others use v2: at speed 1, at speed 2, and with a
    // 160×120 target that asks for audio.
    const std::vector<std::optional<json>> commands{
        std::nullopt,
        json{{"playbackSpeed", 1}},
        json{{"playbackSpeed", 2}},
        json{{"target", target(160, 120, true)}},
    };
    std::vector<json> calls;
    std::vector<std::string> outputs;
    for (const std::string& source : {mp4, mkv}) {
        for (const auto& extra : commands) {
            for (const char* start : {"00:00:05.500", "00:00:05.000"}) {
                // outputs.size() equals calls.size() at this point, so each output's index is also
                // its call id.
                outputs.push_back(dir.file("after " + std::to_string(outputs.size()) + ".mp4"));
                calls.push_back(
                    clip_call(static_cast<int>(calls.size()), source, outputs.back(), start, "00:00:02.000", extra));
            }
        }
    }
    // A span that starts inside the picture is cut as before (from the
    // keyframe at 3.5 s and the start of the file's picture clock, 21 ms).
    const std::string inside = dir.file("inside.mp4");
    calls.push_back(clip_call(static_cast<int>(calls.size()), mkv, inside, "00:00:03.600", "00:00:01.200"));
    const auto results = answers_by_id(calls);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Next to none of the span's picture (the last frame's end, in the
        // millisecond clock of Matroska): 2 s planned, 1 s at 2x.
        const std::string& result = results.at(static_cast<int>(i));
        // At speed 2 the 2 s span plays in 1 s, so the expected planned length is 1.00, otherwise
        // 2.00. The speed is found in the serialized call.
        const std::string planned = calls[i].dump().find("\"playbackSpeed\":2") != std::string::npos ? "1.00" : "2.00";
        EXPECT_EQ(result.rfind("error:录像比所选片段更早结束：画面只有 0.0", 0), 0u) << calls[i].dump() << result;
        EXPECT_TRUE(result.ends_with(" 秒，应有 " + planned + " 秒")) << calls[i].dump() << result;
        EXPECT_FALSE(file_exists(outputs[i])) << calls[i].dump();
    }
    // The extra call's id is outputs.size(), the first one after the refused calls.
    ASSERT_EQ(results.at(static_cast<int>(outputs.size())), inside);
    expect_picture_and_sound_in_step(decoded_frames(inside), inside, 1, "inside");
}

// The two tracks differ in tone, channel count and rate. One file marks the second track as
// default; the other marks neither. The probe must report the chosen track's channels and rate.
// Every clip must hold exactly one sound track whose tone is within 5% of the chosen one.
TEST(TwoSoundTracks, EveryCommandAndTheProbeTakeTheDefaultElseTheFirst) {
    ScratchDir dir;
    // Track 1: 300 Hz mono at 44.1 kHz; track 2: 2 kHz stereo at 48 kHz.
    auto make_two_tracks = [&](const std::string& path, const char* first_disposition, const char* second_disposition) {
        // Input 0 is the picture, input 1 the 300 Hz tone and input 2 the 2 kHz tone, all cut to 3
        // s. -ac:a:1 makes only the second track stereo, and the two disposition options decide
        // which track is default.
        run_ffmpeg({"-f",
                    "lavfi",
                    "-i",
                    "testsrc2=size=160x120:rate=30",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=frequency=300:sample_rate=44100",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=frequency=2000:sample_rate=48000",
                    "-t",
                    "3",
                    "-map",
                    "0",
                    "-map",
                    "1",
                    "-map",
                    "2",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "ultrafast",
                    "-pix_fmt",
                    "yuv420p",
                    "-c:a",
                    "aac",
                    "-ac:a:1",
                    "2",
                    "-disposition:a:0",
                    first_disposition,
                    "-disposition:a:1",
                    second_disposition,
                    "file:" + path});
    };
    const std::string second_default = dir.file("second default.mkv");
    const std::string none_default = dir.file("none default.mkv");
    make_two_tracks(second_default, "0", "default");
    make_two_tracks(none_default, "0", "0");

    // With no default marked, the expectation falls back to the first track: 300 Hz, mono, 44.1
    // kHz.
    struct {
        std::string source;
        double frequency;
        int channels, rate;
    } sources[] = {{second_default, 2000, 2, 48000}, {none_default, 300, 1, 44100}};
    const std::vector<std::optional<json>> commands{
        std::nullopt,
        json{{"playbackSpeed", 2}},
        json{{"target", target(160, 120)}},
    };
    std::vector<json> calls;
    struct Clip {
        std::size_t source;
        int id;
        std::string path;
    };
    std::vector<Clip> clips;
    std::vector<int> probes;
    for (std::size_t s = 0; s < std::size(sources); ++s) {
        // Records the probe call's id for each source, so its answer can be found among the
        // results.
        probes.push_back(static_cast<int>(calls.size()));
        calls.push_back(path_call(probes.back(), "ffmpeg_probe", sources[s].source));
        for (const auto& extra : commands) {
            const int id = static_cast<int>(calls.size());
            clips.push_back({s, id, dir.file("clip " + std::to_string(id) + ".mp4")});
            calls.push_back(clip_call(id, sources[s].source, clips.back().path, "00:00:00.500", "00:00:02.000", extra));
        }
    }
    const auto results = answers_by_id(calls);
    for (std::size_t s = 0; s < std::size(sources); ++s) {
        // ffmpeg_probe answers with the probe record as a JSON object; a failure would be a
        // string.
        const json& probe = results.at(probes[s]);
        ASSERT_TRUE(probe.is_object()) << probe;
        EXPECT_EQ(probe["aChannels"], sources[s].channels) << sources[s].source;
        EXPECT_EQ(probe["aSampleRate"], sources[s].rate) << sources[s].source;
    }
    for (const Clip& clip : clips) {
        const std::string label = calls[clip.id].dump();
        ASSERT_EQ(results.at(clip.id), clip.path) << label;
        EXPECT_EQ(stream_count(clip.path, "audio"), 1u) << label;
        const double expected = sources[clip.source].frequency;
        EXPECT_NEAR(tone_frequency(decoded_sound(clip.path)), expected, expected * 0.05) << label;
    }
}

// These files carry video extensions but hold an HLS playlist, an ffconcat list and a single PNG
// image. Each gets a probe, a duration query and three clips. All five are refused with a text
// naming the detected demuxer and the path. The v2 clips wrap the refusal in a further fixed
// prefix.
TEST(NotAVideoContainer, PlaylistsListsAndPicturesAreRefusedByTheProbeAndEveryClip) {
    ScratchDir dir;
    const std::string other = dir.file("other.mp4");
    make_camera_source(other, {.seconds = 2});
    const std::string playlist = dir.file("match.mp4");
    // The playlist points at a real video by its full path, so following it would succeed; the
    // refusal has to come first.
    write_file(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + other + "\n#EXT-X-ENDLIST\n");
    const std::string concat_list = dir.file("match.mov");
    write_file(concat_list, "ffconcat version 1.0\nfile 'other.mp4'\n");
    const std::string picture = dir.file("poster.mkv");
    // The image2 muxer with PNG writes one red frame as a picture file under an .mkv name.
    run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=160x120", "-frames:v", "1", "-f", "image2", "-c:v", "png",
                "file:" + picture});

    struct {
        std::string source;
        std::string demuxer;
    } cases[] = {{playlist, "hls"}, {concat_list, "concat"}, {picture, "png_pipe"}};
    std::vector<json> calls;
    for (const auto& c : cases) {
        // There are five calls per case, so case k owns ids 5k through 5k+4 in this order.
        const int id = static_cast<int>(calls.size());
        calls.push_back(path_call(id, "ffmpeg_probe", c.source));
        calls.push_back(path_call(id + 1, "get_video_duration", c.source));
        calls.push_back(clip_call(id + 2, c.source, dir.file("clip a.mp4"), "00:00:00.000", "00:00:01.000"));
        calls.push_back(clip_call(id + 3, c.source, dir.file("clip b.mp4"), "00:00:00.000", "00:00:01.000",
                                  json{{"playbackSpeed", 2}}));
        calls.push_back(clip_call(id + 4, c.source, dir.file("clip c.mp4"), "00:00:00.000", "00:00:01.000",
                                  json{{"target", target(160, 120)}}));
    }
    const auto results = answers_by_id(calls);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const std::string refusal = "不支持的视频格式（" + cases[k].demuxer + "）: " + cases[k].source;
        const int id = static_cast<int>(k * 5);
        EXPECT_EQ(results.at(id), "error:" + refusal);
        EXPECT_EQ(results.at(id + 1), "error:" + refusal);
        EXPECT_EQ(results.at(id + 2), "error:" + refusal);
        EXPECT_EQ(results.at(id + 3), "error:抽片前 probe 失败: " + refusal);
        EXPECT_EQ(results.at(id + 4), "error:抽片前 probe 失败: " + refusal);
    }
    // The three clip outputs are shared by all cases, and no case may create any of them.
    for (const char* name : {"clip a.mp4", "clip b.mp4", "clip c.mp4"}) EXPECT_FALSE(file_exists(dir.file(name)));
}

// Each of nine containers gets 2 s of 160×120 picture at 30 fps and a 440 Hz tone. Each is probed
// and cut from 0.5 s for 1 s, once plainly and once at double speed. The probe must read a width
// of 160, and each clip must decode at least 14 video and 10 audio frames.
TEST(VideoContainers, EveryKindTheFileDialogOffersIsProbedAndCut) {
    ScratchDir dir;
    struct {
        std::string name;
        std::vector<std::string> codecs;
        std::string format;
    } kinds[] = {
        {"a.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, "mp4"},
        {"a.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, "mov"},
        {"a.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, "matroska"},
        {"a.webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"}, "webm"},
        {"a.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "avi"},
        {"a.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}, "asf"},
        {"a.flv", {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100"}, "flv"},
        {"a.mts", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, "mpegts"},
        {"hevc 10-bit 5.1.mp4",
         {"-c:v", "libx265", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le", "-c:a", "aac", "-ac", "6"},
         "mp4"},
    };
    std::vector<json> calls;
    for (const auto& kind : kinds) {
        // A keyframe every half second, as cameras write them.
        std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30",
                                      "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                                      "-t", "2",     "-g", "15"};
        // The codec options go after the inputs and the length; then -f names the muxer, followed
        // by the output path.
        args.insert(args.end(), kind.codecs.begin(), kind.codecs.end());
        args.insert(args.end(), {"-f", kind.format, "file:" + dir.file(kind.name)});
        run_ffmpeg(args);
        // There are three calls per kind: the probe at 3k, the copy at 3k+1 and the fast clip at
        // 3k+2.
        const int id = static_cast<int>(calls.size());
        calls.push_back(path_call(id, "ffmpeg_probe", dir.file(kind.name)));
        // Not from 0: FFmpeg 5.1 finds no packet at all in an FLV when asked
        // to seek to its first 0.1 s.
        calls.push_back(
            clip_call(id + 1, dir.file(kind.name), dir.file(kind.name + " copy.mp4"), "00:00:00.500", "00:00:01.000"));
        calls.push_back(clip_call(id + 2, dir.file(kind.name), dir.file(kind.name + " fast.mp4"), "00:00:00.500",
                                  "00:00:01.000", json{{"playbackSpeed", 2}}));
    }
    const auto results = answers_by_id(calls);
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        const int id = static_cast<int>(k * 3);
        ASSERT_TRUE(results.at(id).is_object()) << kinds[k].name << ": " << results.at(id);
        EXPECT_EQ(results.at(id)["width"], 160) << kinds[k].name;
        for (const char* suffix : {" copy.mp4", " fast.mp4"}) {
            const std::string clip = dir.file(kinds[k].name + suffix);
            // suffix[1] is 'c' for " copy.mp4" and 'f' for " fast.mp4", which selects id+1 or
            // id+2.
            EXPECT_EQ(results.at(id + (suffix[1] == 'c' ? 1 : 2)), clip);
            const auto frames = decoded_frame_counts(clip);
            // A kind missing from the map counts as 0 frames, so a clip without that stream fails
            // the check instead of throwing from .at.
            EXPECT_GE(frames.count("video") ? frames.at("video") : 0, 14) << clip;
            EXPECT_GE(frames.count("audio") ? frames.at("audio") : 0, 10) << clip;
        }
    }
}

}  // namespace
}  // namespace tessaline
