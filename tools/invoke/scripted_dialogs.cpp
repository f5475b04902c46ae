/*
 * Answers file dialogs from a scripted JSON list and can log each request as a JSON line. show
 * holds one mutex, logs first, then hands out answers in call order.
 */
#include "scripted_dialogs.h"

#include <fstream>

namespace tessaline {

nlohmann::json describe_request(const DialogRequest& request) {
    nlohmann::json filters = nlohmann::json::array();
    for (const auto& filter : request.filters) {
        filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
    }
    // Missing optionals become null, so every logged line has the same keys.
    auto optional = [](const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); };
    return {{"kind", request.kind == DialogRequest::Kind::open_file ? "open" : "save"},
            {"filters", filters},
            {"title", optional(request.title)},
            {"directory", optional(request.directory)},
            {"fileName", optional(request.file_name)}};
}

ScriptedDialogs::ScriptedDialogs(nlohmann::json answers, std::string log_path)
    : answers_(std::move(answers)), log_path_(std::move(log_path)) {}

std::optional<DialogChoice> ScriptedDialogs::show(const DialogRequest& request) {
    std::lock_guard lock(mutex_);
    if (!log_path_.empty()) {
        // Each call reopens the log in append mode; an unopenable file silently skips logging.
        std::ofstream(log_path_, std::ios::app) << describe_request(request).dump() << '\n';
    }
    // A non-array or exhausted list cancels without advancing next_.
    if (!answers_.is_array() || next_ >= answers_.size()) return std::nullopt;
    const auto& answer = answers_[next_++];
    if (answer.is_string()) return DialogChoice{DialogChoice::Kind::path, answer.get<std::string>()};
    if (answer.is_object() && answer.contains("url") && answer["url"].is_string()) {
        return DialogChoice{DialogChoice::Kind::url, answer["url"].get<std::string>()};
    }
    // Null or any other shape also cancels, yet still uses up its slot.
    return std::nullopt;
}

}  // namespace tessaline
