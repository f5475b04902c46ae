// Placeholder bodies until video processing lands.
#include "commands/ffmpeg.h"

#include "lib/command_error.h"

namespace tessaline {

// Keys keep the order they are set in, since ordered_json preserves insertion order, so the answer
// runs from durationMs to aChannelLayout.
nlohmann::ordered_json to_json(const ProbeResult& p) {
    nlohmann::ordered_json j;
    j["durationMs"] = p.durationMs;
    j["width"] = p.width;
    j["height"] = p.height;
    j["rFpsNum"] = p.rFpsNum;
    j["rFpsDen"] = p.rFpsDen;
    j["avgFpsNum"] = p.avgFpsNum;
    j["avgFpsDen"] = p.avgFpsDen;
    j["vCodec"] = p.vCodec;
    j["vProfile"] = p.vProfile;
    j["pixFmt"] = p.pixFmt;
    j["sar"] = p.sar;
    j["rotation"] = p.rotation;
    j["hasAudio"] = p.hasAudio;
    // Each unset audio field is written as JSON null rather than left out, so all seventeen keys
    // are present whatever the probe found.
    j["aCodec"] = p.aCodec ? nlohmann::ordered_json(*p.aCodec) : nullptr;
    j["aSampleRate"] = p.aSampleRate ? nlohmann::ordered_json(*p.aSampleRate) : nullptr;
    j["aChannels"] = p.aChannels ? nlohmann::ordered_json(*p.aChannels) : nullptr;
    j["aChannelLayout"] = p.aChannelLayout ? nlohmann::ordered_json(*p.aChannelLayout) : nullptr;
    return j;
}

// Only a JSON object is read; null, an array or any other value throws ArgumentError. Inside an
// object all five keys are required: at() throws nlohmann's out_of_range for a missing key, and
// get throws its type_error for a value of the wrong kind. Neither is turned into ArgumentError
// here.
NormalizeTarget read_normalize_target(const nlohmann::json& value) {
    NormalizeTarget t;
    if (value.is_object()) {
        t.width = value.at("width").get<std::uint32_t>();
        t.height = value.at("height").get<std::uint32_t>();
        t.fpsNum = value.at("fpsNum").get<std::uint32_t>();
        t.fpsDen = value.at("fpsDen").get<std::uint32_t>();
        t.ensureAudio = value.at("ensureAudio").get<bool>();
        return t;
    }
    throw ArgumentError("invalid target");
}

std::string check_ffmpeg() { return "unknown version"; }
ProbeResult ffmpeg_probe(const std::string&) { throw CommandError("未实现"); }
double get_video_duration(const std::string&) { throw CommandError("未实现"); }
std::string ffmpeg_clip(const std::string&, const std::string& out, const std::string&,
                        const std::string&) {
    return out;
}
std::string ffmpeg_clip_v2(const std::string&, const std::string& out, const std::string&,
                           const std::string&, const std::optional<NormalizeTarget>&,
                           std::optional<double>) {
    return out;
}
std::string ffmpeg_merge(const std::vector<std::string>& clips, const std::string& out) {
    // An empty clip list is refused before anything else is done.
    if (clips.empty()) throw CommandError("没有可合并的片段");
    return out;
}

}  // namespace tessaline
