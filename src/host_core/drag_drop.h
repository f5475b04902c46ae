#pragma once
// Files dragged onto the window, as the page sees them: the four events
// "drag-enter" {paths, position}, "drag-over" {position},
// "drag-drop" {paths, position} and "drag-leave" null.
//
// The toolkit reports motion, leave, drop and the dragged data separately,
// and a leave arrives just before every drop; the tracker turns that into
// the page's events and says what the windowing layer must do next.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// The local file paths of a text/uri-list (RFC 2483): one URI a line,
// "#" comments, CRLF or LF; file URIs of this host only, percent-decoded.
std::vector<std::string> paths_of_uri_list(std::string_view uri_list);

// "file:///a%20b" → "/a b"; "file://localhost/x" → "/x"; nothing for other
// schemes or hosts, relative forms, or a NUL, raw or encoded.
std::optional<std::string> path_of_file_uri(std::string_view uri);

struct DragPosition {
    double x = 0;
    double y = 0;
};

struct PageEvent {
    std::string name;
    nlohmann::json payload;
};

class DragDropTracker {
public:
    struct Effects {
        bool request_data = false;      // ask the source for its text/uri-list
        bool schedule_leave = false;    // call leave_settled() once the loop is idle
        bool finish_drop = false;       // tell the source the drop is done
        std::vector<PageEvent> events;  // to emit to the page, in order
    };

    Effects motion(DragPosition at);
    // The dragged data: the uri-list text, or nothing when none came.
    Effects data_received(std::optional<std::string_view> uri_list);
    Effects leave();
    Effects leave_settled();
    Effects drop(DragPosition at);

private:
    enum class State { idle, awaiting_enter_data, entered, awaiting_drop_data };
    State state_ = State::idle;
    bool leave_pending_ = false;
    DragPosition position_;
};

}  // namespace tessaline
