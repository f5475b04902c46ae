#include "commands/video/media_check.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <memory>
#include <mutex>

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
// libav's error code. The streams' codecs are not analysed up front: the
// decoder needs none of what that would find, and it costs more than the
// check itself.
int open_input(const std::string& path, Input& input) {
    AVDictionary* raw_options = nullptr;
    av_dict_set(&raw_options, "format_whitelist", kSourceFormats, 0);
    av_dict_set(&raw_options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw_input = nullptr;
    const int code = avformat_open_input(&raw_input, tool_file_arg(path).c_str(), nullptr, &raw_options);
    const std::unique_ptr<AVDictionary, DictionaryFreer> options(raw_options);
    if (code < 0) return code;
    input.reset(raw_input);
    return 0;
}

int first_video_stream(const AVFormatContext& input) {
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        if (input.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return static_cast<int>(i);
    }
    return -1;
}

// A decoder for the stream, or libav's error code; none when libav has no
// decoder for its codec.
int open_decoder(const AVStream& stream, Decoder& decoder) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) return 0;
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder) return AVERROR(ENOMEM);
    if (const int code = avcodec_parameters_to_context(decoder.get(), stream.codecpar); code < 0) return code;
    // One thread gives the first frame after the fewest packets; only
    // whether a frame comes out counts, not how clean it looks.
    decoder->thread_count = 1;
    decoder->skip_loop_filter = AVDISCARD_ALL;
    return avcodec_open2(decoder.get(), codec, nullptr);
}

// The packets of a file's first video stream, within the budget, and a
// decoder for them.
class VideoPackets {
public:
    // libav's error code when the file cannot be opened, else 0.
    int open(const std::string& path) {
        if (const int code = open_input(path, input_); code < 0) return code;
        // Containers without a header (MPEG-TS, FLV) announce their streams
        // as their packets arrive; the others have announced them all by now.
        streams_may_appear_ = (input_->ctx_flags & AVFMTCTX_NOHEADER) != 0;
        find_video();
        return error_;
    }

    // The next packet of the stream: false at its end, past the budget, on
    // an error (error()), or when there is no video stream with a decoder.
    bool next(AVPacket& packet) {
        while (may_come() && video_packets_ < kVideoPacketBudget && packets_ < kPacketBudget) {
            if (av_read_frame(input_.get(), &packet) < 0) return false;
            ++packets_;
            if (video_ < 0) find_video();
            if (decoder_ && packet.stream_index == video_) {
                ++video_packets_;
                return true;
            }
            av_packet_unref(&packet);
        }
        return false;
    }

    AVCodecContext& decoder() { return *decoder_; }
    int error() const { return error_; }

private:
    void find_video() {
        video_ = first_video_stream(*input_);
        if (video_ >= 0) error_ = open_decoder(*input_->streams[video_], decoder_);
    }

    // Whether a packet of a decodable video stream may still come.
    bool may_come() const { return error_ >= 0 && (decoder_ || (video_ < 0 && streams_may_appear_)); }

    Input input_;
    Decoder decoder_;
    int video_ = -1;
    bool streams_may_appear_ = false;
    int packets_ = 0;
    int video_packets_ = 0;
    int error_ = 0;
};

// Whether a frame comes out of the decoder now.
bool frame_ready(AVCodecContext& decoder, AVFrame& frame) { return avcodec_receive_frame(&decoder, &frame) == 0; }

// The quick way, enough for nearly every file: a first packet that is a
// keyframe and not hidden shows a frame as soon as the decoder is drained,
// without the packets that B-frames would otherwise make it wait for.
bool first_keyframe_shows(VideoPackets& video, AVPacket& packet, AVFrame& frame) {
    if (!video.next(packet)) return false;
    const bool shown_keyframe = (packet.flags & AV_PKT_FLAG_KEY) != 0 && (packet.flags & AV_PKT_FLAG_DISCARD) == 0;
    if (shown_keyframe) avcodec_send_packet(&video.decoder(), &packet);
    av_packet_unref(&packet);
    if (!shown_keyframe) return false;
    avcodec_send_packet(&video.decoder(), nullptr);
    return frame_ready(video.decoder(), frame);
}

// Decodes until the first frame comes out. Frames of packets an edit list
// hides never come out; a packet that fails to decode is passed over, as a
// player does.
bool any_frame_shows(VideoPackets& video, AVPacket& packet, AVFrame& frame) {
    bool sent = false;
    while (video.next(packet)) {
        avcodec_send_packet(&video.decoder(), &packet);
        av_packet_unref(&packet);
        sent = true;
        if (frame_ready(video.decoder(), frame)) return true;
    }
    if (!sent) return false;
    // Frames still held for reordering come out once the decoder is drained.
    avcodec_send_packet(&video.decoder(), nullptr);
    return frame_ready(video.decoder(), frame);
}

}  // namespace

std::optional<std::string> video_frame_problem(const std::string& path) {
    silence_libav();
    // A NUL would cut the name short and open another file.
    if (path.find('\0') != std::string::npos) return libav_error_text(AVERROR(EINVAL));
    const Packet packet(av_packet_alloc());
    const Frame frame(av_frame_alloc());
    if (!packet || !frame) return libav_error_text(AVERROR(ENOMEM));
    // The slow way reads the file afresh from its start.
    for (const auto shows : {first_keyframe_shows, any_frame_shows}) {
        VideoPackets video;
        if (const int code = video.open(path); code < 0) return libav_error_text(code);
        if (shows(video, *packet, *frame)) return std::nullopt;
        if (video.error() < 0) return libav_error_text(video.error());
    }
    return "";
}

std::optional<std::string> muxer_for_output(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    const AVOutputFormat* muxer = av_guess_format(nullptr, path.c_str(), nullptr);
    if (muxer == nullptr) return std::nullopt;
    return muxer->name;
}

}  // namespace tessaline
