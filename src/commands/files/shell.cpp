/*
 * Opens a folder in the desktop's file manager by starting xdg-open detached on an absolute form
 * of the path. A path that cannot be found is refused before anything is started, and a failed
 * start becomes a CommandError carrying the system's cause.
 */
#include "commands/files/shell.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/command_error.h"
#include "base/path_arguments.h"
#include "base/path_text.h"
#include "base/process.h"
#include "commands/files/file_system.h"

namespace tessaline {

namespace {

constexpr const char* kOpener = "xdg-open";

// Grows the buffer until getcwd fits: ERANGE doubles it (4096, then 8192, and so on), and any
// other error throws.
std::string working_folder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) throw std::system_error(errno, std::generic_category(), "getcwd");
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace

std::string opener_argument(const std::string& dir_path) {
    // A path starting with '/' is passed as given; a relative one is joined to the working folder,
    // so the opener's argument always begins with '/'.
    if (dir_path.starts_with('/')) return dir_path;
    return path_join(working_folder(), dir_path);
}

void open_in_file_manager(const std::string& dir_path) {
    if (!path_exists(dir_path)) throw CommandError(step_failed("目录不存在", path_for_display(dir_path)));
    try {
        spawn_detached(kOpener, {opener_argument(dir_path)});
    } catch (const std::system_error& failure) {
        throw CommandError(system_step_failed("打开文件管理器失败", failure));
    }
}

}  // namespace tessaline
