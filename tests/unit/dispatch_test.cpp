// Routing and argument reading of the program's commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "base/json_text.h"
#include "base/task_runtime.h"
#include "commands/command_table.h"
#include "host_core/ipc_router.h"
#include "support/recording_responder.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using testing::RecordingResponder;

// routed tells whether dispatch_command took the name; the responder keeps whatever answer the
// command sent.
struct Dispatched {
    bool routed;
    std::shared_ptr<RecordingResponder> responder;
};

// Builds a call for the "main" web view with a fresh recording responder and returns both, so each
// test case gets its own answer slot.
Dispatched dispatch(const std::string& name, Payload payload) {
    auto responder = std::make_shared<RecordingResponder>();
    Call call{name, std::move(payload), "main", responder, nullptr};
    return {dispatch_command(std::move(call)), responder};
}

// Case changes, surrounding spaces, prefixes, suffixes, the empty name and a prefixed form are all
// refused: only the exact table names route.
TEST(Dispatch, RoutesOnlyExactNames) {
    const char* refused[] = {"Check_ffmpeg",       "CHECK_FFMPEG",   "check_ffmpeg ",
                             " check_ffmpeg",      "check_ffmpe",    "check",
                             "ffmpeg_clip_v",      "ffmpeg_clip_v3", "",
                             "plugin:check_ffmpeg"};
    for (const char* name : refused) {
        auto result = dispatch(name, json::object());
        EXPECT_FALSE(result.routed) << name;
        // A refused call is released unanswered; the IPC layer answers it.
        EXPECT_FALSE(result.responder->wait(std::chrono::milliseconds(20)).has_value()) << name;
    }
    // The table has exactly 16 names, each at least 10 characters, so a short prefix such as
    // "check" cannot match one.
    ASSERT_EQ(command_names().size(), 16u);
    for (auto name : command_names()) EXPECT_GE(name.size(), 10u) << name;
}

// With no routes, the router answers the unknown call itself, echoing the name as it was sent,
// case included.
TEST(Dispatch, NotFoundTextComesFromTheRouter) {
    auto responder = std::make_shared<RecordingResponder>();
    route_ipc_call(IpcRoutes{}, "", true, Call{"Ffmpeg_probe", json::object(), "main", responder, nullptr});
    auto answer = responder->wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->error, "Command Ffmpeg_probe not found");
}

// Payloads of every shape, raw bytes included, reach the command; whether it succeeds depends on
// FFmpeg being present, so only the kind of failure is checked.
TEST(Dispatch, CheckFfmpegReadsNoArguments) {
    for (Payload payload : {Payload(json::object()), Payload(json(nullptr)), Payload(json::array({1, 2})),
                            Payload(json("text")), Payload(RawBytes{1, 2, 3})}) {
        auto result = dispatch("check_ffmpeg", payload);
        ASSERT_TRUE(result.routed);
        auto answer = result.responder->wait();
        ASSERT_TRUE(answer);
        // Whatever FFmpeg answers, the arguments were never the reason.
        if (!answer->ok) {
            EXPECT_EQ(answer->error.find("invalid args"), std::string::npos) << answer->error;
        }
    }
}

// One refused call: the command, its payload and the exact error text it must produce.
struct RejectionCase {
    const char* command;
    json args;
    const char* expected;
};

// Errors read "invalid args `key` for command `name`: reason", and keys are checked in the table's
// order with the first failure reported: ffmpeg_clip with only a bad outputPath names the missing
// videoPath, key names are matched case-sensitively, null is no string, a numeric string is not
// turned into a number, and an empty array passes.
TEST(Dispatch, ArgumentRejectionsNameTheFirstBadArgumentInTableOrder) {
    const RejectionCase cases[] = {
        {"ffmpeg_probe", json::object(),
         "invalid args `videoPath` for command `ffmpeg_probe`: command ffmpeg_probe missing required key videoPath"},
        {"ffmpeg_clip",
         {{"outputPath", 5}},
         "invalid args `videoPath` for command `ffmpeg_clip`: command ffmpeg_clip missing required key videoPath"},
        {"ffmpeg_clip",
         {{"videoPath", "a.mp4"}, {"outputPath", 5}},
         "invalid args `outputPath` for command `ffmpeg_clip`: invalid type: integer `5`, expected a string"},
        {"ffmpeg_probe",
         {{"videoPath", nullptr}},
         "invalid args `videoPath` for command `ffmpeg_probe`: invalid type: null, expected a string"},
        {"ffmpeg_probe",
         {{"VideoPath", "a.mp4"}},
         "invalid args `videoPath` for command `ffmpeg_probe`: command ffmpeg_probe missing required key videoPath"},
        {"ffmpeg_clip_v2",
         {{"videoPath", "a"}, {"outputPath", "b"}, {"startTime", "c"}, {"duration", "d"}, {"playbackSpeed", "2"}},
         "invalid args `playbackSpeed` for command `ffmpeg_clip_v2`: invalid type: string \"2\", expected f64"},
        {"delete_path",
         {{"path", "/tmp/x"}},
         "invalid args `recursive` for command `delete_path`: command delete_path missing required key recursive"},
        {"delete_path",
         {{"path", "/tmp/x"}, {"recursive", "yes"}},
         "invalid args `recursive` for command `delete_path`: invalid type: string \"yes\", expected a boolean"},
        {"ffmpeg_merge",
         {{"clipPaths", "a.mp4"}, {"outputPath", "b"}},
         "invalid args `clipPaths` for command `ffmpeg_merge`: invalid type: string \"a.mp4\", expected a sequence"},
        {"ffmpeg_merge",
         {{"clipPaths", {"a.mp4", 3.5}}, {"outputPath", "b"}},
         "invalid args `clipPaths` for command `ffmpeg_merge`: invalid type: floating point `3.5`, expected a string"},
        {"ffmpeg_merge",
         {{"clipPaths", json::array()}, {"outputPath", true}},
         "invalid args `outputPath` for command `ffmpeg_merge`: invalid type: boolean `true`, expected a string"},
        {"create_dir",
         {{"dirPath", {{"a", 1}}}},
         "invalid args `dirPath` for command `create_dir`: invalid type: map, expected a string"},
        // A payload that is JSON but no object: every required key is absent.
        {"read_file_text", json::array({"x"}),
         "invalid args `filePath` for command `read_file_text`: command read_file_text missing required key filePath"},
    };
    for (const auto& c : cases) {
        auto result = dispatch(c.command, c.args);
        ASSERT_TRUE(result.routed) << c.command;
        auto answer = result.responder->wait();
        ASSERT_TRUE(answer) << c.command;
        EXPECT_FALSE(answer->ok) << c.command;
        EXPECT_EQ(answer->error, c.expected);
    }
}

// A bytes payload fails at the first key the command reads, with its own reason rather than a
// missing-key one.
TEST(Dispatch, BytesPayloadIsRejectedForTheFirstArgument) {
    auto result = dispatch("ffmpeg_clip", RawBytes{1, 2});
    auto answer = result.responder->wait();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error,
              "invalid args `videoPath` for command `ffmpeg_clip`: command ffmpeg_clip expected a value for key "
              "videoPath but the IPC call used a bytes payload");
}

// An empty clip list is a valid sequence, so argument reading passes and the command body refuses
// it with its own message.
TEST(Dispatch, EmptyClipListPassesTheReaderAndReachesTheBody) {
    auto result = dispatch("ffmpeg_merge", json{{"clipPaths", json::array()}, {"outputPath", "/tmp/out.mp4"}});
    auto answer = result.responder->wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->error, "没有可合并的片段");
}

TEST(Dispatch, APathWithANulByteIsNamedWholeInTheExistenceError) {
    // Cut at the NUL, the path would name a file that does exist.
    const std::string path = std::string(TESSALINE_SOURCE_DIR) + "/CMakeLists.txt" + std::string(1, '\0') + "x";
    // The error shows the NUL as backslash-zero followed by the rest of the path.
    const std::string shown = std::string(TESSALINE_SOURCE_DIR) + "/CMakeLists.txt\\0x";
    const struct {
        const char* command;
        const char* key;
        std::string expected;
    } cases[] = {
        {"read_file_text", "filePath", "文件不存在: " + shown},
        {"decrypt_tessa_file", "filePath", "文件不存在: " + shown},
        {"open_in_file_manager", "dirPath", "目录不存在: " + shown},
        {"ffmpeg_probe", "videoPath", "视频文件不存在: " + shown},
        {"get_video_duration", "videoPath", "视频文件不存在: " + shown},
    };
    for (const auto& c : cases) {
        auto result = dispatch(c.command, json{{c.key, path}});
        auto answer = result.responder->wait();
        ASSERT_TRUE(answer) << c.command;
        EXPECT_FALSE(answer->ok) << c.command;
        EXPECT_EQ(answer->error, c.expected) << c.command;
    }
}

// Whole doubles keep ".0", others print their shortest round-trip digits, infinity and NaN become
// null, quotes and newlines are escaped, and an invalid byte becomes the U+FFFD replacement
// character.
TEST(Dispatch, AnswersAreEncodedAsJson) {
    EXPECT_EQ(encode_json(json(2.0)), "2.0");
    EXPECT_EQ(encode_json(json(0.1)), "0.1");
    EXPECT_EQ(encode_json(json(1.0 / 3.0)), "0.3333333333333333");
    EXPECT_EQ(encode_json(json(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(encode_json(json(std::nan(""))), "null");
    EXPECT_EQ(encode_json(json("a\"b\n")), "\"a\\\"b\\n\"");
    EXPECT_EQ(encode_json(json(std::string("bad\xff"))), "\"bad\xEF\xBF\xBD\"");
}

// Each case checks both functions together: is_valid_utf8 is true exactly when lossy_utf8 leaves
// the string unchanged.
TEST(Dispatch, LossyUtf8ReplacesEachMaximalSubpart) {
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"abc", "abc"},
        {"\xe4\xb8\xad", "\xe4\xb8\xad"},
        {"\xe4\xb8", "\xEF\xBF\xBD"},                              // truncated sequence: one replacement
        {"\xff\xfe", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // two bad bytes: two
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"a\xc0\xafz", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},  // overlong
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lossy_utf8(c.in), c.out);
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
    }
}

// Counts the tasks that run at once, and holds them until released.
class HeldTasks {
public:
    // Each run counts itself as running, raises the peak if needed, wakes waiters, then blocks
    // until release before counting itself finished; the closure captures this, so the HeldTasks
    // must outlive every task, which the test ensures by waiting for all of them to finish.
    std::function<void()> task() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++running_;
            peak_ = std::max(peak_, running_);
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            --running_;
            ++finished_;
            changed_.notify_all();
        };
    }
    // True once exactly count tasks are running at the same time, false after ten seconds without
    // that.
    bool wait_running(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return running_ == count; });
    }
    // True once count tasks have finished, false after ten seconds.
    bool wait_finished(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return finished_ == count; });
    }
    // Release is one-way: tasks already waiting and any started later pass straight through.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    int peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
    int peak_ = 0;
    int finished_ = 0;
    bool released_ = false;
};

// For each lane, three times its limit of held tasks are spawned (with a limit of 2, six are
// spawned and two run), a task on each other lane must still run within five seconds, and after
// release all of them finish with a peak of exactly the limit, so the queued ones never ran beyond
// it.
TEST(TaskRuntime, ALaneRunsUpToItsLimitAndTheRestWaitTheirTurnWhileOtherLanesGoOn) {
    for (const TaskLane full : {TaskLane::runs, TaskLane::probes, TaskLane::dialogs, TaskLane::files}) {
        const int limit = static_cast<int>(lane_worker_limit(full));
        // A limit of at least 2 lets the test show tasks in one lane running side by side.
        ASSERT_GE(limit, 2);
        HeldTasks held;
        const int asked = limit * 3;
        // spawn_task returns 0 when the task was accepted.
        for (int i = 0; i < asked; ++i) ASSERT_EQ(spawn_task(full, held.task()), 0);
        ASSERT_TRUE(held.wait_running(limit)) << static_cast<int>(full);

        // Every other lane still runs at once.
        for (const TaskLane other : {TaskLane::runs, TaskLane::probes, TaskLane::dialogs, TaskLane::files}) {
            if (other == full) continue;
            std::promise<void> ran;
            // ran is captured by reference and waited on below, before it goes out of scope.
            ASSERT_EQ(spawn_task(other, [&] { ran.set_value(); }), 0);
            EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready)
                << static_cast<int>(full) << " held up " << static_cast<int>(other);
        }

        held.release();
        EXPECT_TRUE(held.wait_finished(asked)) << static_cast<int>(full);
        EXPECT_EQ(held.peak(), limit) << static_cast<int>(full);
    }
}

}  // namespace
}  // namespace tessaline
