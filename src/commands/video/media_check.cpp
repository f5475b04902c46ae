#include "commands/video/media_check.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <memory>
#include <mutex>

#include "base/paths.h"
#include "commands/video/source_formats.h"

namespace tessaline {

namespace {

// Larger than a whole group of pictures of any common encoder (x264 closes
// one after 250 frames at most by default; cameras after a few seconds), so
// that a cut whose edit list hides nearly a whole group still shows a frame.
constexpr int kVideoPacketBudget = 1000;
// Bounds the reading of files whose other streams fill the packets.
constexpr int kPacketBudget = 20000;

// libav writes warnings and errors to standard error by default; its texts
// reach the user through the error codes instead.
void silence_libav() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback([](void*, int, const char*, va_list) {}); });
}

std::string libav_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct InputCloser {
    void operator()(AVFormatContext* input) const { avformat_close_input(&input); }
};
struct DecoderFreer {
    void operator()(AVCodecContext* decoder) const { avcodec_free_context(&decoder); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct DictionaryFreer {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Decoder = std::unique_ptr<AVCodecContext, DecoderFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;

// Opens `path` as a local file in one of the source containers, or gives
// libav's error code.
int open_input(const std::string& path, Input& input) {
    AVDictionary* raw_options = nullptr;
    av_dict_set(&raw_options, "format_whitelist", kSourceFormats, 0);
    av_dict_set(&raw_options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw_input = nullptr;
    const int code = avformat_open_input(&raw_input, tool_file_arg(path).c_str(), nullptr, &raw_options);
    const std::unique_ptr<AVDictionary, DictionaryFreer> options(raw_options);
    if (code < 0) return code;
    input.reset(raw_input);
    return avformat_find_stream_info(input.get(), nullptr);
}

int first_video_stream(const AVFormatContext& input) {
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        if (input.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return static_cast<int>(i);
    }
    return -1;
}

// Whether a frame comes out of the decoder now.
bool frame_ready(AVCodecContext& decoder, AVFrame& frame) { return avcodec_receive_frame(&decoder, &frame) == 0; }

}  // namespace

std::optional<std::string> video_frame_problem(const std::string& path) {
    silence_libav();
    // A NUL would cut the name short and open another file.
    if (path.find('\0') != std::string::npos) return libav_error_text(AVERROR(EINVAL));
    Input input;
    if (const int code = open_input(path, input); code < 0) return libav_error_text(code);
    const int video = first_video_stream(*input);
    if (video < 0) return "";
    const AVCodecParameters& parameters = *input->streams[video]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (codec == nullptr) return "";
    const Decoder decoder(avcodec_alloc_context3(codec));
    const Packet packet(av_packet_alloc());
    const Frame frame(av_frame_alloc());
    if (!decoder || !packet || !frame) return libav_error_text(AVERROR(ENOMEM));
    if (const int code = avcodec_parameters_to_context(decoder.get(), &parameters); code < 0) {
        return libav_error_text(code);
    }
    // One thread gives the first frame after the fewest packets.
    decoder->thread_count = 1;
    if (const int code = avcodec_open2(decoder.get(), codec, nullptr); code < 0) return libav_error_text(code);

    // Frames of packets an edit list hides never come out; a packet that
    // fails to decode is passed over, as a player does.
    int video_packets = 0;
    for (int packets = 0; video_packets < kVideoPacketBudget && packets < kPacketBudget; ++packets) {
        if (av_read_frame(input.get(), packet.get()) < 0) break;
        if (packet->stream_index == video) {
            ++video_packets;
            avcodec_send_packet(decoder.get(), packet.get());
        }
        av_packet_unref(packet.get());
        if (frame_ready(*decoder, *frame)) return std::nullopt;
    }
    // Frames still held for reordering come out once the decoder is drained.
    avcodec_send_packet(decoder.get(), nullptr);
    if (frame_ready(*decoder, *frame)) return std::nullopt;
    return "";
}

std::optional<std::string> muxer_for_output(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    const AVOutputFormat* muxer = av_guess_format(nullptr, path.c_str(), nullptr);
    if (muxer == nullptr) return std::nullopt;
    return muxer->name;
}

}  // namespace tessaline
