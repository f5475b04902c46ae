// The messages that the page's bridge posts, and the invoke key.
#include <gtest/gtest.h>

#include <set>

#include "host_core/ipc_router.h"
#include "support/recording_responder.h"

namespace tessaline {
namespace {

using json = nlohmann::json;

// A call's `args` object becomes its JSON payload, alongside the key and the command name.
TEST(IpcMessage, ReadsKeyCommandAndArguments) {
    auto call = parse_ipc_message(R"({"key":"k","cmd":"ffmpeg_probe","args":{"videoPath":"/a.mp4"}})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->key, "k");
    EXPECT_EQ(call->cmd, "ffmpeg_probe");
    EXPECT_EQ(std::get<json>(call->payload), (json{{"videoPath", "/a.mp4"}}));

    // A call without `args` gets an empty object as its payload, not null.
    auto bare = parse_ipc_message(R"({"key":"k","cmd":"check_ffmpeg"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(std::get<json>(bare->payload), json::object());

    // A `bytes` list gives a RawBytes payload instead of JSON; each number is one byte.
    auto bytes = parse_ipc_message(R"({"key":"k","cmd":"x","bytes":[0,1,255]})");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::get<RawBytes>(bytes->payload), (RawBytes{0, 1, 255}));
}

// Without a string key nothing is returned at all. That holds for a lone surrogate too, so a text
// lacking the key gets no answer of any kind.
TEST(IpcMessage, TextsWithoutAKeyAreNoCalls) {
    for (std::string_view text : {"", "hello", "[]", "{}", R"({"cmd":"x"})", R"({"key":1,"cmd":"x"})",
                                  R"({"cmd":"x","args":{"p":"\ud800"}})", R"({"key":"k","cmd":"x")"}) {
        EXPECT_FALSE(parse_ipc_message(text)) << text;
    }
}

// A call that carries a key but cannot be read still comes back with that key, plus an
// `unreadable` cause the router can answer with.
TEST(IpcMessage, AKeyedCallThatCannotBeReadIsRefusedWithItsCause) {
    // JSON.stringify writes half of a surrogate pair as an escape, which the
    // JSON reader refuses; a whole pair, or other escapes, are read as ever.
    const std::string lone =
        "invalid args for command `x`: a text holds half of a UTF-16 surrogate pair, which is no "
        "character";
    const std::string bytes = "invalid args for command `x`: bytes must be a list of numbers from 0 to 255";
    struct Case {
        std::string text;
        std::string unreadable;  // empty: read
    };
    const std::vector<Case> cases = {
        {R"({"key":"k","cmd":"x","args":{"filePath":"/v/a\ud800.mp4"}})", lone},
        {R"({"key":"k","cmd":"x","args":{"filePath":"/v/\udc00a.mp4"}})", lone},
        {R"({"key":"k","cmd":"x","args":{"p":"\ud83c\udfac","q":"\ud800"}})", lone},
        {R"({"key":"k","cmd":"x","args":{"p":"\ud800\ud800\udc00"}})", lone},
        {R"({"key":"k","cmd":"x","args":{"p":"\\ud800"}})", ""},  // an escaped backslash, then text
        {R"({"key":"k","cmd":"x","args":{"p":"\ud83c\udfac \u00e9 \\"}})", ""},
        {R"({"key":"k"})", "the call names no command"},
        {R"({"key":"k","cmd":["x"]})", "the call names no command"},
        {R"({"key":"k","cmd":"x","bytes":[256]})", bytes},
        {R"({"key":"k","cmd":"x","bytes":[-1]})", bytes},
        {R"({"key":"k","cmd":"x","bytes":"AQI="})", bytes},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_ipc_message(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->key, "k") << c.text;
        // value_or("") lets the empty string in the table stand for a call that was read.
        EXPECT_EQ(parsed->unreadable.value_or(""), c.unreadable) << c.text;
    }
    const auto read = parse_ipc_message(R"({"key":"k","cmd":"x","args":{"p":"\ud83c\udfac \\ud800"}})");
    ASSERT_TRUE(read && !read->unreadable);
    EXPECT_EQ(std::get<json>(read->payload), (json{{"p", "🎬 \\ud800"}}));
}

// refuse_unreadable_ipc_call answers with the cause only when the key matches exactly and the
// origin is local; otherwise it passes the responder to hold_unanswered.
TEST(IpcRouting, AnUnreadableCallIsRefusedOnlyWithTheKeyFromOurOwnPage) {
    IpcRoutes routes;
    routes.invoke_key = "key";
    std::vector<std::shared_ptr<Responder>> held;
    routes.hold_unanswered = [&](std::shared_ptr<Responder> r) { held.push_back(std::move(r)); };
    struct Case {
        std::string key;
        bool local_origin;
        bool refused;
    };
    // The three cases are the right key from the local page (refused), a key differing only in
    // case (held), and the right key from another origin (held).
    for (const Case& c : {Case{"key", true, true}, Case{"KEY", true, false}, Case{"key", false, false}}) {
        auto responder = std::make_shared<testing::RecordingResponder>();
        // `held` is cleared for each case, so its size counts only this case's hand-off.
        held.clear();
        refuse_unreadable_ipc_call(routes, c.key, c.local_origin, responder, "cannot be read");
        if (c.refused) {
            EXPECT_EQ(responder->wait()->error, "cannot be read");
            EXPECT_TRUE(held.empty());
        } else {
            EXPECT_EQ(responder->answer_count(), 0) << c.key << c.local_origin;
            EXPECT_EQ(held.size(), 1u);
        }
    }
}

// Twenty draws must all differ, and each must be 64 lowercase hexadecimal characters.
TEST(IpcMessage, EachProcessHasAFreshRandomKey) {
    std::set<std::string> keys;
    for (int i = 0; i < 20; ++i) keys.insert(new_invoke_key());
    EXPECT_EQ(keys.size(), 20u);
    for (const auto& key : keys) {
        EXPECT_EQ(key.size(), 64u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

TEST(IpcRouting, TheInstalledHandlerTakesTheProgramsCalls) {
    std::vector<std::string> taken;
    IpcRoutes routes;
    routes.invoke_key = "key";
    // The handler records every name it is offered but claims only "mine". Returning false lets
    // the router answer "Command other not found".
    routes.command_handler = [&](Call call) {
        taken.push_back(call.name);
        if (call.name != "mine") return false;
        call.responder->resolve(1);
        return true;
    };
    auto mine = std::make_shared<testing::RecordingResponder>();
    route_ipc_call(routes, "key", true, Call{"mine", json::object(), "main", mine, nullptr});
    auto other = std::make_shared<testing::RecordingResponder>();
    route_ipc_call(routes, "key", true, Call{"other", json::object(), "main", other, nullptr});
    EXPECT_EQ(taken, (std::vector<std::string>{"mine", "other"}));
    EXPECT_TRUE(mine->wait()->ok);
    EXPECT_EQ(other->wait()->error, "Command other not found");

    // A wrong key reaches no handler and the call is held, never answered.
    std::vector<std::shared_ptr<Responder>> held;
    // hold_unanswered is installed only now; the calls with the right key above never reach it.
    routes.hold_unanswered = [&](std::shared_ptr<Responder> r) { held.push_back(std::move(r)); };
    auto wrong = std::make_shared<testing::RecordingResponder>();
    route_ipc_call(routes, "KEY", true, Call{"mine", json::object(), "main", wrong, nullptr});
    // Still two entries: the call with the wrong key was never offered to command_handler.
    EXPECT_EQ(taken.size(), 2u);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], wrong);
    EXPECT_EQ(wrong->answer_count(), 0);
}

// Each of the three hooks bumps `handled`, so a count of zero shows that a call from a non-local
// origin reaches none of them.
TEST(IpcRouting, APageThatIsNotOursIsHeldWhateverItCalls) {
    int handled = 0;
    IpcRoutes routes;
    routes.invoke_key = "key";
    routes.command_handler = [&](Call call) {
        ++handled;
        call.responder->resolve(1);
        return true;
    };
    routes.permission_gate = [&](std::string_view, std::string_view, bool) {
        ++handled;
        return std::optional<std::string>();
    };
    routes.plugin_handler = [&](Call& call) {
        ++handled;
        call.responder->resolve(1);
        return true;
    };
    std::vector<std::shared_ptr<Responder>> held;
    routes.hold_unanswered = [&](std::shared_ptr<Responder> r) { held.push_back(std::move(r)); };

    std::vector<std::shared_ptr<testing::RecordingResponder>> calls;
    // The names cover a file command, a deleting command, an unknown name and a plugin-style name;
    // all are held alike.
    for (std::string name : {"read_file_text", "delete_path", "no_such_command", "plugin:event|listen"}) {
        calls.push_back(std::make_shared<testing::RecordingResponder>());
        route_ipc_call(routes, "key", false, Call{name, json::object(), "main", calls.back(), nullptr});
    }
    EXPECT_EQ(handled, 0);
    ASSERT_EQ(held.size(), calls.size());
    for (const auto& call : calls) EXPECT_EQ(call->answer_count(), 0);
}

}  // namespace
}  // namespace tessaline
