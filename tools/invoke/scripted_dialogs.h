#pragma once
// Dialogs that answer from a list the test wrote, and log what was asked.
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/files/dialog.h"

namespace tessaline {

class ScriptedDialogs : public DialogService {
public:
    // `answers`: a JSON array, one entry per dialog in call order (a path,
    // {"url": "…"} for a location that is no local path, or null for a
    // cancelled dialog); once it runs out every dialog is cancelled. `log_path`: where each request is appended as a
    // JSON line (empty: no log).
    ScriptedDialogs(nlohmann::json answers, std::string log_path);
    std::optional<DialogChoice> show(const DialogRequest& request) override;

private:
    std::mutex mutex_;
    nlohmann::json answers_;
    std::size_t next_ = 0;
    std::string log_path_;
};

nlohmann::json describe_request(const DialogRequest& request);

}  // namespace tessaline
