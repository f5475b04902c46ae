#include "base/path_text.h"

namespace tessaline {

namespace {

struct Component {
    std::size_t start = 0;
    std::size_t end = 0;
};

// Length of what precedes the first body component: the root "/", or a
// leading "." that is a component of its own ("." or "./…").
std::size_t prefix_length(std::string_view path) {
    if (path.starts_with('/')) return 1;
    if (path == "." || path.starts_with("./")) return 1;
    return 0;
}

// The last body component that counts: empty and "." components are skipped.
std::optional<Component> last_component(std::string_view path) {
    const std::size_t prefix = prefix_length(path);
    std::size_t end = path.size();
    while (end > prefix) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = (slash == std::string_view::npos || slash < prefix) ? prefix : slash + 1;
        const std::string_view text = path.substr(start, end - start);
        if (!text.empty() && text != ".") return Component{start, end};
        end = start > prefix ? start - 1 : prefix;
    }
    return std::nullopt;
}

// Drops trailing separators and "." components, never the prefix.
std::size_t trimmed_end(std::string_view path, std::size_t end) {
    const std::size_t prefix = prefix_length(path);
    while (end > prefix) {
        if (path[end - 1] == '/') {
            --end;
            continue;
        }
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = (slash == std::string_view::npos || slash < prefix) ? prefix : slash + 1;
        if (path.substr(start, end - start) != ".") break;
        end = start;
    }
    return end;
}

}  // namespace

std::optional<std::string> path_parent(std::string_view path) {
    const auto last = last_component(path);
    if (!last) {
        // Only a leading "." is left: it is a component whose parent is "".
        if (!path.starts_with('/') && prefix_length(path) == 1) return std::string();
        return std::nullopt;
    }
    return std::string(path.substr(0, trimmed_end(path, last->start)));
}

std::optional<std::string> path_file_name(std::string_view path) {
    const auto last = last_component(path);
    if (!last) return std::nullopt;
    const std::string_view name = path.substr(last->start, last->end - last->start);
    if (name == "..") return std::nullopt;
    return std::string(name);
}

std::string path_entry(std::string_view path) {
    const auto last = last_component(path);
    if (!last) return std::string(path);
    return std::string(path.substr(0, last->end));
}

std::optional<std::string> path_stem(std::string_view path) {
    auto name = path_file_name(path);
    if (!name) return std::nullopt;
    const std::size_t dot = name->rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name->substr(0, dot);
}

std::string path_join(std::string_view parent, std::string_view name) {
    std::string joined(parent);
    if (!joined.empty() && !joined.ends_with('/')) joined += '/';
    joined += name;
    return joined;
}

}  // namespace tessaline
