// The page's event subscriptions and their delivery scripts.
#include "host_core/event_listeners.h"

#include <gtest/gtest.h>

#include <set>

namespace tessaline {
namespace {

// Each listen returns a fresh id; listeners_of matches both event and web view and keeps
// registration order; unlisten needs the right event as well as the id and reports false once
// removed; forget_webview drops every event of that web view, and later ids keep growing.
TEST(EventListeners, ListenersAreFoundByEventAndWebView) {
    EventListeners listeners;
    const auto enter = listeners.listen("drag-enter", "main", 1);
    const auto drop = listeners.listen("drag-drop", "main", 2);
    const auto other = listeners.listen("drag-drop", "other", 3);
    const auto second = listeners.listen("drag-drop", "main", 4);
    EXPECT_EQ(std::set<std::uint32_t>({enter, drop, other, second}).size(), 4u);

    auto found = listeners.listeners_of("drag-drop", "main");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].handler, 2u);
    EXPECT_EQ(found[1].handler, 4u);

    EXPECT_FALSE(listeners.unlisten("drag-enter", drop));  // the id belongs to another event
    EXPECT_TRUE(listeners.unlisten("drag-drop", drop));
    EXPECT_FALSE(listeners.unlisten("drag-drop", drop));
    EXPECT_EQ(listeners.listeners_of("drag-drop", "main").size(), 1u);

    // A new page in the web view: its old handlers are gone, others stay.
    listeners.forget_webview("main");
    EXPECT_TRUE(listeners.listeners_of("drag-drop", "main").empty());
    EXPECT_TRUE(listeners.listeners_of("drag-enter", "main").empty());
    EXPECT_EQ(listeners.listeners_of("drag-drop", "other").size(), 1u);
    EXPECT_GT(listeners.listen("drag-drop", "main", 1), second);  // ids are not reused
}

TEST(EventListeners, EventNames) {
    // Letters, digits, '-', '/', ':' and '_' pass; empty names, spaces, dots, non-ASCII letters,
    // quotes and parentheses are refused.
    for (std::string_view name : {"drag-drop", "page://loaded", "a_b/c:d", "X9"}) {
        EXPECT_TRUE(is_valid_event_name(name)) << name;
    }
    for (std::string_view name : {"", "drag drop", "drag.drop", "事件", "a'b", "a\"b", "a);alert(1"})
        EXPECT_FALSE(is_valid_event_name(name)) << name;
}

// The script calls __deliver only if the IPC object exists, passing the handler number (3) and an
// object with event, id (7) and payload, with the payload JSON-encoded so its quotes stay inside
// strings; U+2028 is kept as is, as the expected text shows.
TEST(EventListeners, DeliveryScriptsCarryThePayloadAsData) {
    const EventListener listener{7, "drag-drop", "main", 3};
    const std::string script =
        event_delivery_script(listener, {{"paths", {"/tmp/'); alert(1); ('\u2028x.mp4", "/tmp/视频.mp4"}}});
    EXPECT_EQ(script,
              "window.__TESSALINE_IPC__&&window.__TESSALINE_IPC__.__deliver(3,"
              "{\"event\":\"drag-drop\",\"id\":7,\"payload\":{\"paths\":[\"/tmp/'); alert(1); ('\u2028x.mp4\","
              "\"/tmp/视频.mp4\"]}});");
}

}  // namespace
}  // namespace tessaline
