/*
 * Turns drag callbacks into page events. path_of_file_uri and paths_of_uri_list turn a
 * text/uri-list into local paths. DragDropTracker is a four-state machine (idle, awaiting enter
 * data, entered, awaiting drop data). Each of its methods returns Effects that tell the caller to
 * request data, schedule a leave check or finish the drop, and that list the drag-enter,
 * drag-over, drag-drop and drag-leave events for the page. A leave is deferred: leave marks it
 * pending, and leave_settled emits it only if no motion or drop came in between.
 */
#include "host_core/drag_drop.h"

#include "base/hex_digit.h"
#include "base/json_text.h"

namespace tessaline {

namespace {

// Folds ASCII letters only; other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

nlohmann::json position_json(DragPosition at) { return {{"x", at.x}, {"y", at.y}}; }

nlohmann::json paths_json(const std::vector<std::string>& paths) {
    nlohmann::json list = nlohmann::json::array();
    // File names need not be UTF-8; the page gets text.
    for (const auto& path : paths) list.push_back(lossy_utf8(path));
    return list;
}

}  // namespace

std::optional<std::string> path_of_file_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "file:";
    // A path with a NUL cannot be a file's; raw or encoded, it is refused.
    if (uri.find('\0') != std::string_view::npos) return std::nullopt;
    if (uri.size() < kScheme.size() || !iequals(uri.substr(0, kScheme.size()), kScheme)) return std::nullopt;
    std::string_view rest = uri.substr(kScheme.size());
    // An authority is required: "file:/tmp/a" is refused.
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !iequals(host, "localhost")) return std::nullopt;
    std::string_view encoded = rest.substr(slash);
    // The query and the fragment are cut before decoding, so an encoded "%23" stays in the name as
    // "#".
    encoded = encoded.substr(0, encoded.find_first_of("?#"));

    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path.push_back(encoded[i]);
            continue;
        }
        if (i + 2 >= encoded.size()) return std::nullopt;
        const int high = hex_digit_value(encoded[i + 1]);
        const int low = hex_digit_value(encoded[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const char byte = static_cast<char>(high * 16 + low);
        // An encoded "%00" is refused like a raw NUL.
        if (byte == '\0') return std::nullopt;
        path.push_back(byte);
        i += 2;
    }
    return path;
}

std::vector<std::string> paths_of_uri_list(std::string_view uri_list) {
    std::vector<std::string> paths;
    // Selection data may end in a NUL terminator; a NUL anywhere else stays
    // and makes its line no path.
    while (uri_list.ends_with('\0')) uri_list.remove_suffix(1);
    std::size_t start = 0;
    while (start < uri_list.size()) {
        std::size_t end = uri_list.find('\n', start);
        if (end == std::string_view::npos) end = uri_list.size();
        std::string_view line = uri_list.substr(start, end - start);
        start = end + 1;
        // CRLF lines are accepted, and trailing blanks and tabs are trimmed before the empty and
        // "#" comment checks.
        if (line.ends_with('\r')) line.remove_suffix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // Lines that are not file URIs are dropped without notice; the paths keep the list's
        // order.
        if (auto path = path_of_file_uri(line)) paths.push_back(std::move(*path));
    }
    return paths;
}

DragDropTracker::Effects DragDropTracker::motion(DragPosition at) {
    Effects effects;
    leave_pending_ = false;  // back over the view before the leave settled
    switch (state_) {
        case State::idle:
            position_ = at;
            state_ = State::awaiting_enter_data;
            // Data is requested once, on the first motion; the reply arrives through
            // data_received.
            effects.request_data = true;
            break;
        // Motions while the enter data is pending only move the position the drag-enter will
        // carry.
        case State::awaiting_enter_data:
            position_ = at;
            break;
        case State::entered:
            position_ = at;
            effects.events.push_back({"drag-over", {{"position", position_json(at)}}});
            break;
        case State::awaiting_drop_data:
            // Once dropped, further motions change nothing.
            break;
    }
    return effects;
}

DragDropTracker::Effects DragDropTracker::data_received(std::optional<std::string_view> uri_list) {
    Effects effects;
    // Missing data gives an empty path list, and the event is still sent.
    const std::vector<std::string> paths = uri_list ? paths_of_uri_list(*uri_list) : std::vector<std::string>{};
    switch (state_) {
        case State::awaiting_enter_data:
            state_ = State::entered;
            effects.events.push_back(
                {"drag-enter", {{"paths", paths_json(paths)}, {"position", position_json(position_)}}});
            break;
        case State::awaiting_drop_data:
            state_ = State::idle;
            // finish_drop asks the caller to complete the drop. The tracker is idle again and
            // ready for the next drag.
            effects.finish_drop = true;
            effects.events.push_back(
                {"drag-drop", {{"paths", paths_json(paths)}, {"position", position_json(position_)}}});
            break;
        case State::idle:
        case State::entered:
            break;  // late data of a drag that has moved on
    }
    return effects;
}

DragDropTracker::Effects DragDropTracker::leave() {
    Effects effects;
    // A leave only matters once data was requested; otherwise no check is scheduled.
    if (state_ == State::entered || state_ == State::awaiting_enter_data) {
        leave_pending_ = true;
        effects.schedule_leave = true;
    }
    return effects;
}

DragDropTracker::Effects DragDropTracker::leave_settled() {
    Effects effects;
    if (!leave_pending_) return effects;  // a drop or a motion followed
    leave_pending_ = false;
    // drag-leave is sent only when drag-enter was. A leave while awaiting enter data resets to
    // idle silently, and the late data is then ignored there.
    if (state_ == State::entered) effects.events.push_back({"drag-leave", nullptr});
    state_ = State::idle;
    return effects;
}

// A drop is taken in any state. It cancels a pending leave and records the drop position for the
// drag-drop event.
DragDropTracker::Effects DragDropTracker::drop(DragPosition at) {
    Effects effects;
    leave_pending_ = false;
    position_ = at;
    state_ = State::awaiting_drop_data;
    effects.request_data = true;
    return effects;
}

}  // namespace tessaline
