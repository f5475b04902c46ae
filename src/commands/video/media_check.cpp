#include "commands/video/media_check.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/command_error.h"
#include "base/path_arguments.h"
#include "commands/video/source_formats.h"

namespace tessaline {

namespace {

// Larger than a whole group of pictures of any common encoder (x264 closes
// one after 250 frames at most by default; cameras after a few seconds), so
// that a cut whose edit list hides nearly a whole group still shows a frame.
constexpr int kVideoPacketBudget = 1000;
// Bounds the reading of files whose other streams fill the packets.
constexpr int kPacketBudget = 20000;
// A picture shown longer than this is a pause in the timestamps, not a frame.
constexpr double kLongestFrame = 0.25;
// How far past the first shown picture the packets are read before an
// indexed file's middle is skipped: far more than any encoder's reordering.
constexpr double kHeadSeconds = 1;
// How much of an indexed file's end is read: the last pictures are decoded
// within it, however far apart their keyframes lie.
constexpr double kTailSeconds = 2;

// The functions of FFmpeg's libraries this file calls, found when first
// needed. The libraries are opened by the major versions the program was
// built against, whose layout the headers describe.
struct Libav {
    decltype(&::avformat_open_input) open_input = nullptr;
    decltype(&::avformat_close_input) close_input = nullptr;
    decltype(&::av_read_frame) read_frame = nullptr;
    decltype(&::av_seek_frame) seek_frame = nullptr;
    decltype(&::av_guess_format) guess_format = nullptr;
    decltype(&::av_packet_alloc) packet_alloc = nullptr;
    decltype(&::av_packet_free) packet_free = nullptr;
    decltype(&::av_packet_unref) packet_unref = nullptr;
    decltype(&::av_dict_set) dict_set = nullptr;
    decltype(&::av_dict_free) dict_free = nullptr;
    decltype(&::av_strerror) strerror = nullptr;
    decltype(&::av_log_set_callback) log_set_callback = nullptr;
};

template <typename Function>
void find(void* library, const char* name, Function& function, std::string& failure) {
    if (!failure.empty()) return;
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) failure = name;
}

// The libraries stay loaded until the program ends; a failure to load them
// is given on every call.
const Libav& libav() {
    static std::string failure;
    static const Libav functions = [] {
        Libav found;
        const char* names[] = {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                               "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                               "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
        void* libraries[3] = {};
        for (int i = 0; i < 3; ++i) {
            libraries[i] = ::dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
            if (libraries[i] == nullptr) {
                const char* why = ::dlerror();
                failure = why ? why : names[i];
                return found;
            }
        }
        auto [util, codec, format] = libraries;
        find(format, "avformat_open_input", found.open_input, failure);
        find(format, "avformat_close_input", found.close_input, failure);
        find(format, "av_read_frame", found.read_frame, failure);
        find(format, "av_seek_frame", found.seek_frame, failure);
        find(format, "av_guess_format", found.guess_format, failure);
        find(codec, "av_packet_alloc", found.packet_alloc, failure);
        find(codec, "av_packet_free", found.packet_free, failure);
        find(codec, "av_packet_unref", found.packet_unref, failure);
        find(util, "av_dict_set", found.dict_set, failure);
        find(util, "av_dict_free", found.dict_free, failure);
        find(util, "av_strerror", found.strerror, failure);
        find(util, "av_log_set_callback", found.log_set_callback, failure);
        if (!failure.empty()) return found;
        // libav writes warnings and errors to standard error by default; its
        // texts reach the user through the error codes instead.
        found.log_set_callback([](void*, int, const char*, va_list) {});
        return found;
    }();
    if (!failure.empty()) throw CommandError(step_failed("无法加载 FFmpeg 库", failure));
    return functions;
}

std::string libav_error_text(const Libav& av, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.strerror(code, text, sizeof text);
    return text;
}

// Opens `path` as a local file in one of the source containers, or gives
// libav's error code. The streams' codecs are not analysed up front: only
// the packets' flags and timestamps are read.
int open_input(const Libav& av, const std::string& path, AVFormatContext*& input) {
    AVDictionary* options = nullptr;
    av.dict_set(&options, "format_whitelist", kSourceFormats, 0);
    av.dict_set(&options, "protocol_whitelist", "file", 0);
    const int code = av.open_input(&input, tool_file_arg(path).c_str(), nullptr, &options);
    av.dict_free(&options);
    return code;
}

int first_stream(const AVFormatContext& input, AVMediaType type) {
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        if (input.streams[i]->codecpar->codec_type == type) return static_cast<int>(i);
    }
    return -1;
}

int first_video_stream(const AVFormatContext& input) { return first_stream(input, AVMEDIA_TYPE_VIDEO); }

// Where the shown pictures start and end, in the stream's time base.
struct ShownSpan {
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t end = std::numeric_limits<std::int64_t>::min();
    std::int64_t longest = 0;

    void add(const AVPacket& packet) {
        const std::int64_t at = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (at == AV_NOPTS_VALUE) return;
        first = std::min(first, at);
        end = std::max(end, at + std::max<std::int64_t>(packet.duration, 0));
        longest = std::max(longest, packet.duration);
    }
    bool known() const { return first <= end; }
};

// What the seeking reads need of a packet, kept once it is unreferenced.
struct PacketTimes {
    int stream_index;
    std::int64_t pts;
    std::int64_t dts;
    std::int64_t duration;
    bool key;
};

PacketTimes times_of(const AVPacket& packet) {
    return {packet.stream_index, packet.pts, packet.dts, packet.duration, (packet.flags & AV_PKT_FLAG_KEY) != 0};
}

double seconds(std::int64_t ticks, AVRational base) { return static_cast<double>(ticks) * base.num / base.den; }

std::int64_t ticks_of(double seconds, AVRational base) {
    return static_cast<std::int64_t>(seconds * base.den / base.num);
}

// Reads the file's packets as read_back_video says. With `skip_middle`, an
// indexed file's head is read only until its first pictures and sound are
// known and then its last seconds, from the keyframe the index finds before
// them: the middle cannot move where the shown pictures start or end. Gives
// none when that tail shows no picture (its data cut short before it), for
// a whole read to measure instead.
std::optional<VideoReadBack> read_packets(const Libav& av, const std::string& path, bool measure_span,
                                          bool skip_middle) {
    VideoReadBack result;
    // A NUL would cut the name short and open another file.
    if (path.find('\0') != std::string::npos) {
        result.problem = libav_error_text(av, AVERROR(EINVAL));
        return result;
    }
    AVFormatContext* raw_input = nullptr;
    if (const int code = open_input(av, path, raw_input); code < 0) {
        result.problem = libav_error_text(av, code);
        return result;
    }
    const auto close = [&av](AVFormatContext* input) { av.close_input(&input); };
    const std::unique_ptr<AVFormatContext, decltype(close)> input(raw_input, close);
    const auto free_packet = [&av](AVPacket* packet) { av.packet_free(&packet); };
    const std::unique_ptr<AVPacket, decltype(free_packet)> packet(av.packet_alloc(), free_packet);
    if (!packet) {
        result.problem = libav_error_text(av, AVERROR(ENOMEM));
        return result;
    }

    // Containers without a header (MPEG-TS, FLV) announce their streams as
    // their packets arrive; the others have announced them all by now.
    const bool streams_may_appear = (input->ctx_flags & AVFMTCTX_NOHEADER) != 0;
    int video = first_video_stream(*input);
    // A clip's sound starts where its span does: only its first packet is
    // read.
    int sound = measure_span ? first_stream(*input, AVMEDIA_TYPE_AUDIO) : -1;
    if (video >= 0) {
        // The other streams' packets are not needed; most demuxers then skip
        // their data.
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const int stream = static_cast<int>(i);
            if (stream != video && stream != sound) input->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    // Only the index of an MP4 or MOV file lists every packet, so that a
    // seek near its end lands where the last pictures are decoded from.
    skip_middle =
        skip_middle && measure_span && video >= 0 && std::string_view(input->iformat->name).starts_with("mov,");
    std::optional<double> sound_start;
    int packets = 0;
    int video_packets = 0;
    bool keyframe_seen = false;
    bool shown = false;
    bool in_tail = false;
    bool tail_shown = false;
    ShownSpan span;
    while (video >= 0 || streams_may_appear) {
        if (!shown && (video_packets >= kVideoPacketBudget || packets >= kPacketBudget)) break;
        const int code = av.read_frame(input.get(), packet.get());
        // The end of the file, or of what could be read of it: a truncated
        // file shows as a shorter span.
        if (code < 0) break;
        ++packets;
        if (video < 0) video = first_video_stream(*input);
        if (measure_span && sound < 0) sound = first_stream(*input, AVMEDIA_TYPE_AUDIO);
        if (sound >= 0 && packet->stream_index == sound && !sound_start) {
            const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (at != AV_NOPTS_VALUE) {
                sound_start = seconds(at, input->streams[sound]->time_base);
                input->streams[sound]->discard = AVDISCARD_ALL;
            }
        }
        std::int64_t decoded_at = AV_NOPTS_VALUE;
        if (video >= 0 && packet->stream_index == video && packet->size > 0) {
            ++video_packets;
            keyframe_seen = keyframe_seen || (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (keyframe_seen && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
                shown = true;
                tail_shown = tail_shown || in_tail;
                span.add(*packet);
            }
            decoded_at = packet->dts;
        }
        av.packet_unref(packet.get());
        if (shown && !measure_span) break;
        // A picture is shown no earlier than it is decoded: once the packets
        // are decoded a while after the first shown picture, no later one
        // starts before it.
        if (!skip_middle || in_tail || !shown || (sound >= 0 && !sound_start) || decoded_at == AV_NOPTS_VALUE) {
            continue;
        }
        const AVStream& stream = *input->streams[video];
        if (decoded_at < span.first + ticks_of(kHeadSeconds, stream.time_base)) continue;
        // Without a length there is no end to seek near: all is read.
        if (stream.duration <= 0) {
            skip_middle = false;
            continue;
        }
        const std::int64_t origin = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
        const std::int64_t tail = origin + stream.duration - ticks_of(kTailSeconds, stream.time_base);
        in_tail = true;
        // A short file is read on to its end.
        if (tail <= decoded_at) {
            tail_shown = true;
            continue;
        }
        if (av.seek_frame(input.get(), video, tail, AVSEEK_FLAG_BACKWARD) < 0) return std::nullopt;
    }
    if (in_tail && !tail_shown) return std::nullopt;
    if (!shown) {
        result.problem = "";
        return result;
    }
    if (measure_span && span.known()) {
        const AVRational base = input->streams[video]->time_base;
        result.shown_seconds = seconds(span.end - span.first, base);
        result.frame_seconds = std::min(seconds(span.longest, base), kLongestFrame);
        result.picture_start = seconds(span.first, base);
        result.picture_end = seconds(span.end, base);
        result.sound_start = sound_start;
    }
    return result;
}

}  // namespace

VideoReadBack read_back_video(const std::string& path, bool measure_span) {
    const Libav& av = libav();
    if (auto read = read_packets(av, path, measure_span, true)) return *std::move(read);
    return *read_packets(av, path, measure_span, false);
}

namespace {

// A file opened to read its first video stream's packet times from a point
// on the clock "-ss" counts (from the file's start time); the other
// streams' packets are skipped.
class VideoPackets {
public:
    VideoPackets(const Libav& av, const std::string& path) : av_(av) {
        if (path.find('\0') != std::string::npos || open_input(av_, path, input_) < 0) return;
        packet_ = av_.packet_alloc();
        video_ = first_video_stream(*input_);
        if (video_ < 0) return;
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            if (static_cast<int>(i) != video_) input_->streams[i]->discard = AVDISCARD_ALL;
        }
        base_ = input_->streams[video_]->time_base;
        if (input_->start_time != AV_NOPTS_VALUE) origin_ = static_cast<double>(input_->start_time) / AV_TIME_BASE;
    }
    ~VideoPackets() {
        if (packet_ != nullptr) av_.packet_free(&packet_);
        if (input_ != nullptr) av_.close_input(&input_);
    }
    VideoPackets(const VideoPackets&) = delete;
    VideoPackets& operator=(const VideoPackets&) = delete;

    bool readable() const { return packet_ != nullptr && video_ >= 0; }
    const char* container() const { return input_->iformat->name; }
    std::int64_t ticks(double at) const { return static_cast<std::int64_t>((at + origin_) * base_.den / base_.num); }
    double clock_seconds(std::int64_t ticks) const { return seconds(ticks, base_) - origin_; }
    // To the keyframe at or before `at`, as the demuxer finds it.
    bool seek(double at) { return av_.seek_frame(input_, video_, ticks(at), AVSEEK_FLAG_BACKWARD) >= 0; }
    // The next video packet with timestamps; none at the end of what can be read.
    std::optional<PacketTimes> next() {
        while (av_.read_frame(input_, packet_) >= 0) {
            const PacketTimes read = times_of(*packet_);
            av_.packet_unref(packet_);
            if (read.stream_index == video_ && read.pts != AV_NOPTS_VALUE && read.dts != AV_NOPTS_VALUE) return read;
        }
        return std::nullopt;
    }

private:
    const Libav& av_;
    AVFormatContext* input_ = nullptr;
    AVPacket* packet_ = nullptr;
    int video_ = -1;
    AVRational base_{1, 1};
    double origin_ = 0;
};

}  // namespace

std::optional<double> frame_start_at(const std::string& path, double at_seconds) {
    VideoPackets packets(libav(), path);
    if (!packets.readable() || !packets.seek(at_seconds)) return std::nullopt;
    const std::int64_t target = packets.ticks(at_seconds);
    std::optional<std::int64_t> start;
    std::int64_t start_end = 0;
    bool later_frame = false;
    for (int count = 0; count < kVideoPacketBudget; ++count) {
        const auto read = packets.next();
        if (!read) break;
        if (read->pts <= target && (!start || read->pts > *start)) {
            start = read->pts;
            start_end = read->pts + std::max<std::int64_t>(read->duration, 0);
        }
        later_frame = later_frame || read->pts > target;
        // A frame decoded later is shown later still.
        if (read->dts > target) break;
    }
    // The frame is on screen at the time only until the next one, or for its
    // own duration when it is the last: a file cut short ends with no frame.
    if (!start || (!later_frame && start_end <= target)) return std::nullopt;
    return packets.clock_seconds(*start);
}

std::optional<double> copy_seek_point(const std::string& path, double at_seconds) {
    VideoPackets packets(libav(), path);
    // Only MPEG-TS has no index: FFmpeg's seek in it lands on any packet.
    if (!packets.readable() || std::string_view(packets.container()) != "mpegts") return std::nullopt;
    const std::int64_t target = packets.ticks(at_seconds);
    // Further back each time until a group of pictures starts before the
    // span; cameras close one within a few seconds.
    for (const double window : {2.0, 10.0, 60.0}) {
        if (!packets.seek(at_seconds - window)) break;
        std::optional<PacketTimes> keyframe;
        for (int count = 0; count < kVideoPacketBudget; ++count) {
            const auto read = packets.next();
            if (!read || read->dts > target) break;
            if (read->key && read->pts <= target && (!keyframe || read->pts > keyframe->pts)) keyframe = read;
        }
        // A millisecond before it, so that the seek lands on it or before.
        if (keyframe) return packets.clock_seconds(keyframe->dts) - 0.001;
        if (at_seconds - window <= 0) break;
    }
    return std::nullopt;
}

std::optional<std::string> video_frame_problem(const std::string& path) { return read_back_video(path, false).problem; }

std::optional<std::string> muxer_for_output(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    const AVOutputFormat* muxer = libav().guess_format(nullptr, path.c_str(), nullptr);
    if (muxer == nullptr) return std::nullopt;
    return muxer->name;
}

void load_libav() { libav(); }

}  // namespace tessaline
