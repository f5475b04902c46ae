#pragma once
// Sources as cameras and phones write them, made at test time with a
// flash and a beep at every second, and judges that read a clip back from
// its decoded picture and sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/video_fixtures.h"

namespace tessaline::testing {

struct CameraSource {
    int width = 160;
    int height = 120;
    // Pixel aspect as FFmpeg's setsar takes it ("4/3").
    std::string sar = "1";
    double seconds = 4;
    // A picture that ends before the sound.
    std::optional<double> picture_seconds{};
    // A picture that starts this long after the sound.
    std::optional<double> picture_delay{};
    std::vector<std::string> picture_codec{"-c:v", "libx264", "-preset",  "ultrafast",
                                           "-g",   "15",      "-pix_fmt", "yuv420p"};
    std::vector<std::string> sound_codec{"-c:a", "aac"};
    std::string format = "mp4";
};

// 30 fps: grey, white for the first 0.2 s of every second; 48 kHz: a 1 kHz
// beep over the same 0.2 s, silence between. The grey fills the whole
// stored frame, so any black in a clip is padding.
inline void make_camera_source(const std::string& path, const CameraSource& spec) {
    const std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
    const std::string picture_length = std::to_string(spec.picture_seconds.value_or(spec.seconds));
    std::vector<std::string> args;
    if (spec.picture_delay) args = {"-itsoffset", std::to_string(*spec.picture_delay)};
    args.insert(
        args.end(),
        {"-f", "lavfi", "-i",
         "color=c=black:size=" + size + ":rate=30:duration=" + picture_length +
             ",format=yuv444p,geq=lum='if(lt(mod(N\\,30)\\,6)\\,235\\,110)':cb=128:cr=128,setsar=" + spec.sar,
         "-f", "lavfi", "-i",
         "aevalsrc='if(lt(mod(t\\,1)\\,0.2)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000:d=" + std::to_string(spec.seconds)});
    args.insert(args.end(), spec.picture_codec.begin(), spec.picture_codec.end());
    args.insert(args.end(), spec.sound_codec.begin(), spec.sound_codec.end());
    // Frames are written at their own times, not filled in from 0.
    if (spec.picture_delay) args.insert(args.end(), {"-fps_mode", "passthrough"});
    args.insert(args.end(), {"-f", spec.format, "file:" + path});
    run_ffmpeg(args);
}

inline std::vector<double> numbers_by_line(const std::string& text) {
    std::vector<double> numbers;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line != "N/A") numbers.push_back(std::stod(line));
    }
    return numbers;
}

// When each decoded frame is shown, and its mean brightness.
struct DecodedFrames {
    std::vector<double> times;
    std::vector<double> lumas;
};

inline DecodedFrames decoded_frames(const std::string& path) {
    const ProcessOutput times = run_process(ffprobe_path(), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                             "frame=pts_time", "-of", "csv=p=0", "file:" + path});
    EXPECT_EQ(times.exit_code, 0) << times.err;
    const ProcessOutput pixels =
        run_process(ffmpeg_path(), {"-v", "error", "-nostdin", "-i", "file:" + path, "-map", "0:v:0", "-fps_mode",
                                    "passthrough", "-vf", "scale=4:4,format=gray", "-f", "rawvideo", "pipe:1"});
    EXPECT_EQ(pixels.exit_code, 0) << pixels.err;
    DecodedFrames frames{numbers_by_line(times.out), {}};
    for (std::size_t at = 0; at + 16 <= pixels.out.size(); at += 16) {
        double sum = 0;
        for (std::size_t i = 0; i < 16; ++i) sum += static_cast<unsigned char>(pixels.out[at + i]);
        frames.lumas.push_back(sum / 16);
    }
    EXPECT_EQ(frames.times.size(), frames.lumas.size()) << path;
    return frames;
}

// When the picture turns white.
inline std::vector<double> flash_times(const DecodedFrames& frames) {
    std::vector<double> flashes;
    for (std::size_t i = 0; i < frames.lumas.size() && i < frames.times.size(); ++i) {
        if (frames.lumas[i] > 180 && (i == 0 || frames.lumas[i - 1] <= 180)) flashes.push_back(frames.times[i]);
    }
    return flashes;
}

// The first sound track decoded to mono 48 kHz samples, and when its first
// sample is shown.
struct DecodedSound {
    double start = 0;
    std::vector<float> samples;
};

inline DecodedSound decoded_sound(const std::string& path) {
    const ProcessOutput first = run_process(
        // The first packet holds only the encoder's priming, which is dropped.
        ffprobe_path(), {"-v", "error", "-select_streams", "a:0", "-read_intervals", "%+#3", "-show_entries",
                         "frame=pts_time", "-of", "csv=p=0", "file:" + path});
    const ProcessOutput pcm =
        run_process(ffmpeg_path(), {"-v", "error", "-nostdin", "-i", "file:" + path, "-map", "0:a:0", "-ac", "1", "-ar",
                                    "48000", "-f", "f32le", "pipe:1"});
    EXPECT_EQ(pcm.exit_code, 0) << pcm.err;
    DecodedSound sound;
    const std::vector<double> starts = numbers_by_line(first.out);
    if (!starts.empty()) sound.start = starts.front();
    sound.samples.resize(pcm.out.size() / 4);
    std::memcpy(sound.samples.data(), pcm.out.data(), sound.samples.size() * 4);
    return sound;
}

// When a beep starts: a loud sample after at least `quiet` seconds of
// quiet (30 ms of the source's; a slowed clip stretches that with its
// sound, whose start it spreads).
inline std::vector<double> beep_times(const DecodedSound& sound, double quiet = 0.03) {
    std::vector<double> beeps;
    double last_loud = -1;
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        if (std::fabs(sound.samples[i]) < 0.2) continue;
        const double t = sound.start + static_cast<double>(i) / 48000;
        if (beeps.empty() || t - last_loud > quiet) beeps.push_back(t);
        last_loud = t;
    }
    return beeps;
}

// Each beep's level over the middle half of its `seconds`, in dB of full
// scale: a beep that fades or thins out inside reads low.
inline std::vector<double> beep_levels(const DecodedSound& sound, const std::vector<double>& beeps, double seconds) {
    std::vector<double> levels;
    for (const double beep : beeps) {
        const auto at = [&](double fraction) {
            const double sample = std::max(0.0, (beep - sound.start + seconds * fraction) * 48000);
            return std::min(sound.samples.size(), static_cast<std::size_t>(sample));
        };
        const std::size_t from = at(0.25), to = std::max(from + 1, at(0.75));
        double sum = 0;
        for (std::size_t i = from; i < to && i < sound.samples.size(); ++i) sum += sound.samples[i] * sound.samples[i];
        levels.push_back(10 * std::log10(std::max(sum / static_cast<double>(to - from), 1e-12)));
    }
    return levels;
}

// The pitch of a steady tone, from how often the samples cross zero. The
// first and last 50 ms are left out: a sound decoded from a point inside
// its source starts with one frame of the decoder's warm-up, near silence
// whose zero crossings would count as pitch.
inline double tone_frequency(const DecodedSound& sound) {
    constexpr std::size_t kEdge = 2400;
    if (sound.samples.size() < 4800 + 2 * kEdge) return 0;
    const std::size_t end = sound.samples.size() - kEdge;
    std::size_t crossings = 0;
    for (std::size_t i = kEdge + 1; i < end; ++i) {
        if ((sound.samples[i - 1] < 0) != (sound.samples[i] < 0)) ++crossings;
    }
    return static_cast<double>(crossings) / 2 / (static_cast<double>(end - kEdge) / 48000);
}

// The share of the sound's energy within 3 % of each frequency, over the
// middle half second (Hann-windowed, so a steady tone alone reads near 1).
// A spectrum, not zero crossings: a tone torn apart or moved an octave
// reads near 0, and a voice's harmonics read as the source has them.
inline std::vector<double> energy_shares_near(const DecodedSound& sound, const std::vector<double>& frequencies) {
    constexpr std::size_t kWindow = 24000;
    constexpr double kRate = 48000;
    std::vector<double> shares(frequencies.size(), 0);
    if (sound.samples.size() < kWindow) return shares;
    const std::size_t from = (sound.samples.size() - kWindow) / 2;
    std::vector<double> windowed(kWindow);
    double total = 0;
    for (std::size_t n = 0; n < kWindow; ++n) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(n) / (kWindow - 1));
        windowed[n] = sound.samples[from + n] * hann;
        total += windowed[n] * windowed[n];
    }
    if (total <= 0) return shares;
    for (std::size_t f = 0; f < frequencies.size(); ++f) {
        const auto first = static_cast<std::size_t>(std::floor(frequencies[f] * 0.97 * kWindow / kRate));
        const auto last = static_cast<std::size_t>(std::ceil(frequencies[f] * 1.03 * kWindow / kRate));
        double band = 0;
        for (std::size_t bin = first; bin <= last; ++bin) {
            double re = 0, im = 0;
            for (std::size_t n = 0; n < kWindow; ++n) {
                const double phase = 2 * M_PI * static_cast<double>(bin * n % kWindow) / kWindow;
                re += windowed[n] * std::cos(phase);
                im -= windowed[n] * std::sin(phase);
            }
            band += re * re + im * im;
        }
        // Parseval: a real signal's energy lies half at -f, hence the 2.
        shares[f] = 2 * band / (kWindow * total);
    }
    return shares;
}

// A frame's size and the box around its picture (anything brighter than
// the black of padding), from the first decoded frame as players show it.
struct PictureArea {
    int frame_width = 0;
    int frame_height = 0;
    int width = 0;
    int height = 0;
};

inline PictureArea picture_area(const std::string& path) {
    const nlohmann::json probe = probe_json(path);
    const nlohmann::json* video = first_stream(probe, "video");
    if (video == nullptr) {
        ADD_FAILURE() << "no picture in " << path;
        return {};
    }
    PictureArea area{(*video)["width"].get<int>(), (*video)["height"].get<int>()};
    const ProcessOutput run =
        run_process(ffmpeg_path(), {"-v", "error", "-nostdin", "-noautorotate", "-i", "file:" + path, "-frames:v", "1",
                                    "-vf", "format=gray", "-f", "rawvideo", "pipe:1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    if (run.out.size() != static_cast<std::size_t>(area.frame_width * area.frame_height)) {
        ADD_FAILURE() << path << ": " << run.out.size() << " bytes for " << area.frame_width << "x"
                      << area.frame_height;
        return area;
    }
    int left = area.frame_width, right = -1, top = area.frame_height, bottom = -1;
    for (int y = 0; y < area.frame_height; ++y) {
        for (int x = 0; x < area.frame_width; ++x) {
            if (static_cast<unsigned char>(run.out[y * area.frame_width + x]) <= 50) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right >= 0) {
        area.width = right - left + 1;
        area.height = bottom - top + 1;
    }
    return area;
}

}  // namespace tessaline::testing
