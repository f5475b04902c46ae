#include "base/path_arguments.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace tessaline {

std::string absolute_path(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    // Without a readable current folder the tool resolves the relative path
    // itself, as it would have anyway.
    if (!cwd) return path;
    std::string absolute(cwd.get());
    if (absolute.back() != '/') absolute += '/';
    return absolute + path;
}

std::string path_for_display(const std::string& path) {
    std::string shown;
    shown.reserve(path.size());
    for (char c : path) {
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string tool_file_arg(const std::string& path) { return "file:" + absolute_path(path); }

}  // namespace tessaline
