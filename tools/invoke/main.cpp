// tessaline-invoke: drives the program's commands from JSON lines.
//
//   stdin:  {"id": …, "cmd": "ffmpeg_probe", "args": {…}}   one call per line
//   stdout: {"id": …, "ok": true, "value": …}               one answer per line,
//           {"id": …, "ok": false, "error": "…"}            in completion order
//
// Options: --dialogs FILE (JSON array of scripted dialog answers, in call
// order: a path, {"url": "…"} for a location that is no local path, or null
// for a cancelled dialog), --dialog-log FILE (each dialog request appended as
// a JSON line).
//
// SIGTERM, SIGINT and SIGHUP end it as they end the program: its FFmpeg
// children are killed and the files they were writing removed first.
// TESSALINE_INVOKE_HOLD_LISTING=SECONDS (tests only) holds each child and
// temporary that long between its making and its listing.
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/json_text.h"
#include "base/leftovers.h"
#include "base/open_file_limit.h"
#include "commands/markers/marker_key.h"
#include "host_core/ipc_router.h"
#include "scripted_dialogs.h"

namespace {

using tessaline::Call;
using json = nlohmann::json;

class Output {
public:
    void write(const tessaline::JsonValue& line) {
        const std::string text = tessaline::encode_json(line) + "\n";
        std::lock_guard lock(mutex_);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    void started() {
        std::lock_guard lock(mutex_);
        ++pending_;
    }
    void finished() {
        std::lock_guard lock(mutex_);
        --pending_;
        idle_.notify_all();
    }
    void wait_idle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return pending_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int pending_ = 0;
};

class LineResponder : public tessaline::Responder {
public:
    LineResponder(Output& output, json id) : output_(output), id_(std::move(id)) { output_.started(); }
    void resolve(tessaline::JsonValue value) override {
        answer({{"id", id_}, {"ok", true}, {"value", std::move(value)}});
    }
    void reject(std::string text) override { answer({{"id", id_}, {"ok", false}, {"error", std::move(text)}}); }

private:
    void answer(const tessaline::JsonValue& line) {
        if (answered_.exchange(true)) return;
        output_.write(line);
        output_.finished();
    }
    Output& output_;
    json id_;
    std::atomic<bool> answered_{false};
};

// Deeper lines are answered as invalid: copying or writing such a value
// would recurse once per level and overflow the stack.
constexpr int kMaxNesting = 512;

struct TooDeep {};

struct Request {
    json value;  // discarded when the line is no JSON
    bool too_deep = false;
};

Request parse_request(const std::string& line) {
    try {
        const auto limit_depth = [](int depth, json::parse_event_t, json&) {
            if (depth > kMaxNesting) throw TooDeep{};
            return true;
        };
        return {json::parse(line, limit_depth, false)};
    } catch (const TooDeep&) {
        return {json(json::value_t::discarded), true};
    }
}

json read_json_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    return json::parse(in);
}

// Before any other thread, which then all keep these signals blocked: one
// thread of its own takes them.
void end_on_signals() {
    sigset_t endings;
    sigemptyset(&endings);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&endings, number);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);
    const auto take = [endings] {
        int number = 0;
        while (sigwait(&endings, &number) != 0) {
        }
        tessaline::end_children_and_remove_temporaries();
        // Ended by the signal, as without a handler.
        std::signal(number, SIG_DFL);
        sigset_t taken;
        sigemptyset(&taken);
        sigaddset(&taken, number);
        pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
        std::raise(number);
        std::_Exit(128 + number);
    };
    try {
        std::thread(take).detach();
    } catch (const std::system_error&) {
        // No thread to spare (a process limit): the signals end it at once;
        // its children still die with it.
        pthread_sigmask(SIG_UNBLOCK, &endings, nullptr);
    }
}

unsigned held_seconds = 0;

void hold_listing_when_asked() {
    const char* seconds = std::getenv("TESSALINE_INVOKE_HOLD_LISTING");
    if (seconds == nullptr) return;
    held_seconds = static_cast<unsigned>(std::atoi(seconds));
    tessaline::hold_each_listing_for_tests(+[] { std::this_thread::sleep_for(std::chrono::seconds(held_seconds)); });
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does: before any thread, and out of its children's reach.
    tessaline::take_marker_key_setting();
    tessaline::raise_open_file_limit();
    end_on_signals();
    hold_listing_when_asked();
    json dialog_answers = json::array();
    std::string dialog_log;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dialogs") {
            dialog_answers = read_json_file(argv[i + 1]);
        } else if (option == "--dialog-log") {
            dialog_log = argv[i + 1];
        } else {
            std::cerr << "tessaline-invoke: unknown option " << option << "\n";
            return 2;
        }
    }

    auto app = std::make_shared<tessaline::AppHandle>();
    app->dialogs = std::make_shared<tessaline::ScriptedDialogs>(dialog_answers, dialog_log);

    Output output;
    tessaline::IpcRoutes routes;  // no key, no plugins: the program's own commands
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const Request parsed = parse_request(line);
        const json& request = parsed.value;
        if (request.is_discarded() || !request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
            output.write(
                {{"id", request.is_object() ? request.value("id", json()) : json()},
                 {"ok", false},
                 {"error", parsed.too_deep ? "invalid request line: nested too deeply" : "invalid request line"}});
            continue;
        }
        Call call;
        call.name = request["cmd"].get<std::string>();
        call.payload = request.value("args", json());
        call.window_label = "main";
        call.responder = std::make_shared<LineResponder>(output, request.value("id", json()));
        call.app = app;
        tessaline::route_ipc_call(routes, "", true, std::move(call));
    }
    output.wait_idle();
    return 0;
}
