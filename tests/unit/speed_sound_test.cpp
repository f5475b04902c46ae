// The sound of clips played at another speed, on real FFmpeg: steady tones
// and a voice-like note, cut at every offered speed alone and to a
// multi-angle target, are judged by their spectrum.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "commands/video/ffmpeg_clip_args.h"
#include "commands/video/ffmpeg_numbers.h"
#include "support/camera_sources.h"
#include "support/invoke_runner.h"
#include "support/video_fixtures.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using namespace testing;

struct Sound {
    std::string name;
    std::string expression;  // as aevalsrc takes it
    std::vector<double> frequencies;
};

// 4 s of 160×120 picture at 25 fps, and the sound in AAC at 48 kHz stereo.
void make_sounding_source(const std::string& path, const std::string& expression) {
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
                "aevalsrc='" + expression + "':c=stereo:s=48000:d=4", "-c:v", "libx264", "-preset", "ultrafast",
                "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "file:" + path});
}

TEST(SpeedSound, EverySpeedKeepsTonesAndAVoiceAtTheirPitch) {
    const std::vector<Sound> sounds{
        {"110 Hz", "0.5*sin(2*PI*110*t)", {110}},
        {"220 Hz", "0.5*sin(2*PI*220*t)", {220}},
        {"440 Hz", "0.5*sin(2*PI*440*t)", {440}},
        {"1000 Hz", "0.5*sin(2*PI*1000*t)", {1000}},
        // A voice held on one note: a 120 Hz fundamental and its harmonics.
        {"voice",
         "0.4*sin(2*PI*120*t)+0.3*sin(2*PI*240*t)+0.2*sin(2*PI*360*t)+0.1*sin(2*PI*480*t)",
         {120, 240, 360, 480}},
    };
    const double speeds[] = {0.25, 0.5, 2, 4};
    const json targets[] = {
        nullptr,
        {{"width", 160}, {"height", 120}, {"fpsNum", 30000}, {"fpsDen", 1001}, {"ensureAudio", true}},
    };

    ScratchDir dir;
    std::vector<std::string> sources;
    {
        std::vector<std::jthread> makers;
        for (const Sound& sound : sounds) {
            sources.push_back(dir.file(sound.name + ".mp4"));
            makers.emplace_back([&, path = sources.back()] { make_sounding_source(path, sound.expression); });
        }
    }

    struct Cut {
        std::size_t sound;
        double speed;
        bool to_target;
        std::string output;
    };
    std::vector<Cut> cuts;
    std::vector<json> calls;
    for (std::size_t s = 0; s < sounds.size(); ++s) {
        for (const double speed : speeds) {
            for (const json& target : targets) {
                cuts.push_back(
                    {s, speed, !target.is_null(), dir.file("clip " + std::to_string(calls.size()) + ".mp4")});
                // At least 0.75 s of output, the half second judged in its middle.
                const std::string span = speed < 1 ? "00:00:01.000" : "00:00:03.000";
                calls.push_back({{"id", calls.size()},
                                 {"cmd", "ffmpeg_clip_v2"},
                                 {"args",
                                  {{"videoPath", sources[s]},
                                   {"outputPath", cuts.back().output},
                                   {"startTime", "00:00:00.500"},
                                   {"duration", span},
                                   {"playbackSpeed", speed},
                                   {"target", target}}}});
            }
        }
    }
    const auto answers = answer_texts_by_id(calls);

    // The voice's harmonics as the source itself has them.
    const std::vector<double> voice_shares =
        energy_shares_near(decoded_sound(sources.back()), sounds.back().frequencies);
    ASSERT_GT(voice_shares[0], 0.4);
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const Cut& cut = cuts[i];
        const Sound& sound = sounds[cut.sound];
        const std::string label =
            sound.name + " at " + std::to_string(cut.speed) + (cut.to_target ? " to a target" : " alone");
        ASSERT_EQ(answers.at(static_cast<int>(i)), cut.output) << label;
        const std::vector<double> shares = energy_shares_near(decoded_sound(cut.output), sound.frequencies);
        std::ostringstream read;
        for (const double share : shares) read << " " << share;
        if (sound.frequencies.size() == 1) {
            EXPECT_GE(shares[0], 0.9) << label << ": share at the pitch" << read.str();
        } else {
            for (std::size_t h = 0; h < shares.size(); ++h) {
                EXPECT_NEAR(shares[h], voice_shares[h], 0.05)
                    << label << ": harmonic " << sound.frequencies[h] << " Hz, shares" << read.str();
            }
        }
    }
}

// The speed's sound filters on their own: a beep that starts at a point of
// the source starts at that point divided by the speed, within a frame of
// 30 fps, wherever it falls against the filters' windows.
TEST(SpeedSound, ASoundStartsWhereTheSpeedPutsIt) {
    const double speeds[] = {0.05, 0.1, 0.2, 0.25, 0.3, 0.5, 0.75, 1.5, 2, 4, 8, 20};
    const double starts[] = {0.5, 0.5137, 0.5274, 0.5411};
    std::vector<std::string> misplaced;
    std::vector<std::jthread> runs;
    std::mutex guard;
    for (const double speed : speeds) {
        runs.emplace_back([&, speed] {
            for (const double base : starts) {
                // Half a second of output before the beep, and as much of it.
                const double start = base * std::max(1.0, speed);
                const std::string from = number_text(start);
                const ProcessOutput run = run_process(
                    ffmpeg_path(), {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                    "aevalsrc='if(gte(t\\," + from + ")\\,0.8*sin(2*PI*1000*(t-" + from +
                                        "))\\,0)':c=stereo:s=48000:d=" + number_text(2 * start),
                                    "-af", audio_speed_filters(speed), "-ac", "1", "-f", "f32le", "pipe:1"});
                DecodedSound sound;
                sound.samples.resize(run.out.size() / 4);
                std::memcpy(sound.samples.data(), run.out.data(), sound.samples.size() * 4);
                const std::vector<double> beeps = beep_times(sound);
                const double off = beeps.empty() ? 1e9 : beeps.front() - start / speed;
                const std::lock_guard lock(guard);
                if (run.exit_code != 0 || std::fabs(off) > 1 / 30.0) {
                    misplaced.push_back(number_text(speed) + "x from " + from + ": " + std::to_string(off * 1000) +
                                        " ms " + run.err);
                }
            }
        });
    }
    runs.clear();
    EXPECT_TRUE(misplaced.empty()) << ::testing::PrintToString(misplaced);
}

}  // namespace
}  // namespace tessaline
