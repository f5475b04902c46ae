// The messages that the page's bridge posts, and the invoke key.
#include <gtest/gtest.h>

#include <set>

#include "host_core/ipc_router.h"
#include "support/recording_responder.h"

namespace tessaline {
namespace {

using json = nlohmann::json;

TEST(IpcMessage, ReadsKeyCommandAndArguments) {
    auto call = parse_ipc_message(R"({"key":"k","cmd":"ffmpeg_probe","args":{"videoPath":"/a.mp4"}})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->key, "k");
    EXPECT_EQ(call->cmd, "ffmpeg_probe");
    EXPECT_EQ(std::get<json>(call->payload), (json{{"videoPath", "/a.mp4"}}));

    auto bare = parse_ipc_message(R"({"key":"k","cmd":"check_ffmpeg"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(std::get<json>(bare->payload), json::object());

    auto bytes = parse_ipc_message(R"({"key":"k","cmd":"x","bytes":[0,1,255]})");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::get<RawBytes>(bytes->payload), (RawBytes{0, 1, 255}));
}

TEST(IpcMessage, OtherShapesAreNoCalls) {
    for (std::string_view text : {"", "hello", "[]", "{}", R"({"cmd":"x"})", R"({"key":"k"})", R"({"key":1,"cmd":"x"})",
                                  R"({"key":"k","cmd":["x"]})", R"({"key":"k","cmd":"x","bytes":[256]})",
                                  R"({"key":"k","cmd":"x","bytes":[-1]})", R"({"key":"k","cmd":"x","bytes":"AQI="})"}) {
        EXPECT_FALSE(parse_ipc_message(text)) << text;
    }
}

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
    routes.hold_unanswered = [&](std::shared_ptr<Responder> r) { held.push_back(std::move(r)); };
    auto wrong = std::make_shared<testing::RecordingResponder>();
    route_ipc_call(routes, "KEY", true, Call{"mine", json::object(), "main", wrong, nullptr});
    EXPECT_EQ(taken.size(), 2u);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], wrong);
    EXPECT_EQ(wrong->answer_count(), 0);
}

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
