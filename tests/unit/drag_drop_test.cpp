// Dragged files: the uri-list and the enter/over/drop/leave tracking.
#include "host_core/drag_drop.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using json = nlohmann::json;

// The file scheme and the localhost host are matched in any case, an empty host also counts as
// this host, escapes are decoded byte by byte with either hex case and a fragment is dropped;
// other hosts, the single-slash form, a missing path, other schemes, bare paths, truncated or
// non-hex escapes and a decoded NUL all give nothing.
TEST(UriList, FileUrisOfThisHostBecomePaths) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"file:///tmp/a.mp4", "/tmp/a.mp4"},
        {"file://localhost/tmp/a.mp4", "/tmp/a.mp4"},
        {"FILE://LocalHost/tmp/a.mp4", "/tmp/a.mp4"},
        {"file:///tmp/%E6%AF%94%E8%B5%9B%20%E5%BD%95%E5%83%8F.mp4", "/tmp/比赛 录像.mp4"},
        {"file:///tmp/Caf%C3%A9's%20clip%20%232.MOV", "/tmp/Café's clip #2.MOV"},
        {"file:///tmp/%e6%89%93%e7%82%b9.json", "/tmp/打点.json"},
        {"file:///tmp/raw%FFname", "/tmp/raw\xFFname"},  // bytes as the file system has them
        {"file:///tmp/a.mp4#fragment", "/tmp/a.mp4"},
        {"file://otherhost/tmp/a.mp4", std::nullopt},
        {"file:/tmp/a.mp4", std::nullopt},
        {"file://", std::nullopt},
        {"http://localhost/a.mp4", std::nullopt},
        {"/tmp/a.mp4", std::nullopt},
        {"file:///tmp/bad%2", std::nullopt},
        {"file:///tmp/bad%zz", std::nullopt},
        {"file:///tmp/nul%00.mp4", std::nullopt},
    };
    for (const auto& [uri, path] : cases) EXPECT_EQ(path_of_file_uri(uri), path) << uri;
}

// Lines may end in CRLF or LF, and the last line needs no ending; comment lines, blank lines and
// non-file URIs are skipped while the remaining paths keep their order.
TEST(UriList, ListsKeepOrderAndSkipCommentsAndOtherSchemes) {
    const std::string list =
        "# dragged from the file manager\r\n"
        "file:///home/u/%E8%A7%86%E9%A2%91%201.mp4\r\n"
        "https://example.com/x.mp4\r\n"
        "\r\n"
        "file:///home/u/m.json\n"
        "file:///home/u/last.csv";
    EXPECT_EQ(paths_of_uri_list(list),
              (std::vector<std::string>{"/home/u/视频 1.mp4", "/home/u/m.json", "/home/u/last.csv"}));
    // The explicit length 12 keeps the trailing NUL, which is not taken as part of any path.
    EXPECT_EQ(paths_of_uri_list(std::string("file:///a\r\n\0", 12)), std::vector<std::string>{"/a"});
    EXPECT_TRUE(paths_of_uri_list("").empty());
}

TEST(UriList, ARawNulIsRefusedLikeAnEncodedOne) {
    using namespace std::string_literals;
    EXPECT_EQ(path_of_file_uri("file:///tmp/nul\0.mp4"s), std::nullopt);
    // A raw NUL in the host is refused as well as one in the path.
    EXPECT_EQ(path_of_file_uri("file://local\0host/tmp/a.mp4"s), std::nullopt);
    // The other paths of the list still come through; trailing NULs of the
    // selection data are no part of any path.
    EXPECT_EQ(paths_of_uri_list("file:///tmp/a\0b.mp4\r\nfile:///tmp/c.mp4\r\n\0"s),
              std::vector<std::string>{"/tmp/c.mp4"});
    // Both entries hold a NUL, so the list yields no paths at all.
    EXPECT_EQ(paths_of_uri_list("file:///tmp/\0\r\nfile:///tmp/\0/x\n"s), std::vector<std::string>{});
}

// The names of the emitted events, in order.
std::vector<std::string> names(const DragDropTracker::Effects& effects) {
    std::vector<std::string> out;
    for (const auto& event : effects.events) out.push_back(event.name);
    return out;
}

// The position that a motion or drop at (10, 20) reports, as doubles.
const json kPosition = {{"x", 10.0}, {"y", 20.0}};

// Motions before the paths arrive only ask for data; drag-enter carries the paths and the latest
// position (11, 21, not 10, 20); later motions give drag-over with only a position; a leave just
// before the drop is only scheduled and then settles to nothing; the drop asks for data again, and
// its arrival emits drag-drop at the drop position and finishes the drop.
TEST(DragDropTracker, ADropGivesEnterOverAndDropWithThePaths) {
    DragDropTracker tracker;
    auto first = tracker.motion({10, 20});
    EXPECT_TRUE(first.request_data);  // enter waits for the paths
    EXPECT_TRUE(first.events.empty());
    EXPECT_TRUE(tracker.motion({11, 21}).events.empty());  // still waiting

    auto enter = tracker.data_received("file:///a%20b.mp4\r\nfile:///c.json\r\n");
    ASSERT_EQ(names(enter), std::vector<std::string>{"drag-enter"});
    EXPECT_EQ(enter.events[0].payload,
              (json{{"paths", {"/a b.mp4", "/c.json"}}, {"position", {{"x", 11.0}, {"y", 21.0}}}}));

    auto over = tracker.motion({30, 40});
    ASSERT_EQ(names(over), std::vector<std::string>{"drag-over"});
    EXPECT_EQ(over.events[0].payload, (json{{"position", {{"x", 30.0}, {"y", 40.0}}}}));
    EXPECT_FALSE(over.request_data);

    // The toolkit's leave just before the drop is no leave.
    auto leave = tracker.leave();
    EXPECT_TRUE(leave.schedule_leave);
    EXPECT_TRUE(leave.events.empty());
    auto drop = tracker.drop({31, 41});
    EXPECT_TRUE(drop.request_data);
    EXPECT_TRUE(drop.events.empty());
    EXPECT_TRUE(tracker.leave_settled().events.empty());

    auto dropped = tracker.data_received("file:///a%20b.mp4\r\nfile:///c.json\r\n");
    EXPECT_TRUE(dropped.finish_drop);
    ASSERT_EQ(names(dropped), std::vector<std::string>{"drag-drop"});
    EXPECT_EQ(dropped.events[0].payload,
              (json{{"paths", {"/a b.mp4", "/c.json"}}, {"position", {{"x", 31.0}, {"y", 41.0}}}}));

    // A new drag starts afresh.
    EXPECT_TRUE(tracker.motion({1, 1}).request_data);
}

// After a drag-enter, a leave that settles emits one drag-leave with a null payload; a second
// settle and late data are ignored.
TEST(DragDropTracker, LeavingWithoutADropGivesLeave) {
    DragDropTracker tracker;
    tracker.motion({10, 20});
    EXPECT_EQ(names(tracker.data_received("file:///a.mp4")), std::vector<std::string>{"drag-enter"});
    EXPECT_TRUE(tracker.leave().schedule_leave);
    auto settled = tracker.leave_settled();
    ASSERT_EQ(names(settled), std::vector<std::string>{"drag-leave"});
    EXPECT_TRUE(settled.events[0].payload.is_null());
    EXPECT_TRUE(tracker.leave_settled().events.empty());  // only once
    // Data that comes late for a drag that has gone is dropped.
    EXPECT_TRUE(tracker.data_received("file:///a.mp4").events.empty());
}

// A motion after the leave but before it settles continues the drag with drag-over and cancels the
// pending leave.
TEST(DragDropTracker, ComingBackBeforeTheLeaveSettlesKeepsTheDrag) {
    DragDropTracker tracker;
    tracker.motion({10, 20});
    tracker.data_received("file:///a.mp4");
    tracker.leave();
    EXPECT_EQ(names(tracker.motion({5, 5})), std::vector<std::string>{"drag-over"});
    EXPECT_TRUE(tracker.leave_settled().events.empty());
}

// Missing uri-list data, or a list without file URIs, still gives enter and drop events, with an
// empty paths array.
TEST(DragDropTracker, DragsWithoutFilesCarryNoPaths) {
    DragDropTracker tracker;
    tracker.motion({10, 20});
    auto enter = tracker.data_received(std::nullopt);  // the source had no uri-list
    EXPECT_EQ(enter.events.at(0).payload, (json{{"paths", json::array()}, {"position", kPosition}}));
    tracker.drop({10, 20});
    auto drop = tracker.data_received("https://example.com/page");
    EXPECT_TRUE(drop.finish_drop);
    EXPECT_EQ(drop.events.at(0).payload, (json{{"paths", json::array()}, {"position", kPosition}}));
}

// No enter was ever sent, so the leave emits nothing and data arriving afterwards starts nothing.
TEST(DragDropTracker, ALeaveBeforeThePathsCameSaysNothing) {
    DragDropTracker tracker;
    tracker.motion({10, 20});
    tracker.leave();
    EXPECT_TRUE(tracker.leave_settled().events.empty());
    EXPECT_TRUE(tracker.data_received("file:///a.mp4").events.empty());
}

TEST(DragDropTracker, FileNamesThatAreNotUtf8ReachThePageAsText) {
    DragDropTracker tracker;
    tracker.motion({0, 0});
    auto enter = tracker.data_received("file:///tmp/raw%FFname.mp4");
    // The raw 0xFF byte of the path becomes U+FFFD when it is put into the page's JSON.
    EXPECT_EQ(enter.events.at(0).payload["paths"], json({"/tmp/raw\xEF\xBF\xBDname.mp4"}));
}

}  // namespace
}  // namespace tessaline
