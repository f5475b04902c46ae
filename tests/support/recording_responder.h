#pragma once
// A responder that records its one answer and lets a test wait for it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "commands/call.h"

namespace tessaline::testing {

struct Answer {
    bool ok = false;
    nlohmann::json value;
    std::string error;
};

class RecordingResponder : public Responder {
public:
    void resolve(JsonValue value) override { set({true, nlohmann::json(std::move(value)), {}}); }
    void reject(std::string text) override { set({false, nullptr, std::move(text)}); }

    // The answer, or nothing if none came within `timeout`.
    std::optional<Answer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [this] { return answer_.has_value(); });
        return answer_;
    }
    int answer_count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    void set(Answer answer) {
        std::lock_guard lock(mutex_);
        ++count_;
        if (!answer_) answer_ = std::move(answer);
        cv_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<Answer> answer_;
    int count_ = 0;
};

}  // namespace tessaline::testing
