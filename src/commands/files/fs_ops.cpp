/*
 * Implements the file commands on top of the file-system steps, turning each FileSystemError into
 * a CommandError with the text "{step}: {cause}" through run_step. Missing paths are dealt with
 * before any step runs: reading one fails, while deleting one does nothing. A temporary folder is
 * made with mkdirat relative to an fd of its parent, inside make_listed_folder. A deleted folder
 * that is a real entry is passed to forget_folder by its device and inode.
 */
#include "commands/files/fs_ops.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/command_error.h"
#include "base/json_text.h"
#include "base/leftovers.h"
#include "base/path_arguments.h"
#include "base/path_text.h"
#include "base/unique_fd.h"
#include "commands/files/file_system.h"

namespace tessaline {

namespace {

// Runs one file-system step; its failure becomes "{step}: {cause}".
template <class Step>
auto run_step(const char* step, Step&& body) -> decltype(body()) {
    // Only FileSystemError is converted; any other exception passes through unchanged, and the
    // body's result is returned as is (nothing for a void body).
    try {
        return body();
    } catch (const FileSystemError& cause) {
        throw CommandError(step_failed(step, cause.what()));
    }
}

}  // namespace

// The clips folder sits beside the video and is named after its stem: parent "/v" and stem "a"
// give "/v/a_clips". An existing folder is accepted, so repeated calls give the same folder.
std::string create_output_dir(const std::string& video_path) {
    const auto parent = path_parent(video_path);
    if (!parent) throw CommandError("无法获取视频所在目录");
    const auto stem = path_stem(video_path);
    if (!stem) throw CommandError("无法获取视频文件名");
    std::string folder = path_join(*parent, *stem + "_clips");
    run_step("创建输出目录失败", [&] { create_folders(folder); });
    return folder;
}

std::string read_file_text(const std::string& file_path) {
    // Existence is checked first with links followed, so a missing file or a dangling link fails
    // as "文件不存在" with the display form of the path instead of an OS error.
    if (!path_exists(file_path)) throw CommandError(step_failed("文件不存在", path_for_display(file_path)));
    std::string content = run_step("读取文件失败", [&] { return read_file_bytes(file_path); });
    // Bytes that are not valid UTF-8 are refused only after the whole file has been read.
    if (!is_valid_utf8(content)) {
        throw CommandError(step_failed("读取文件失败", "stream did not contain valid UTF-8"));
    }
    return content;
}

void delete_file(const std::string& file_path) {
    // A missing path is no error. A folder reaches remove_file and fails there, because unlink
    // refuses folders.
    if (!path_exists(file_path)) return;
    run_step("删除文件失败", [&] { remove_file(file_path); });
}

std::string create_dir(const std::string& dir_path, bool temporary) {
    if (!temporary) {
        run_step("创建目录失败", [&] { create_folders(dir_path); });
        return dir_path;
    }
    // The entry is split into parent and name. A missing parent, a missing name or a NUL byte
    // gives EINVAL's text before anything is created.
    const std::string entry = path_entry(dir_path);
    const auto parent = path_parent(entry);
    const auto name = path_file_name(entry);
    if (!parent || !name || entry.find('\0') != std::string::npos) {
        throw CommandError(step_failed("创建目录失败", os_error_text(EINVAL)));
    }
    run_step("创建目录失败", [&] { create_folders(*parent); });
    // An empty parent means the current folder, so "." is opened.
    const UniqueFd parent_fd(::open(parent->empty() ? "." : parent->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // error holds the open's errno when the parent could not be opened. Otherwise it holds
    // make_listed_folder's result, whose lambda gives 0 or mkdirat's errno.
    int error = parent_fd ? 0 : errno;
    if (parent_fd) {
        error = make_listed_folder(parent_fd.get(), *name,
                                   [&] { return ::mkdirat(parent_fd.get(), name->c_str(), 0777) == 0 ? 0 : errno; });
    }
    if (error != 0) throw CommandError(step_failed("创建目录失败", os_error_text(error)));
    return dir_path;
}

void delete_path(const std::string& path, bool recursive) {
    if (!path_exists(path)) return;
    // is_folder follows links, so a link to a folder takes the folder branch; remove_tree then
    // removes only the link.
    if (!is_folder(path)) {
        run_step("删除文件失败", [&] { remove_file(path); });
        return;
    }
    // The entry itself is read with lstat before deletion, to tell a real folder from a link to
    // one. Its device and inode are kept because they can no longer be read once it is gone.
    struct stat folder {};
    const bool own_entry = ::lstat(path_entry(path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
    if (recursive) {
        run_step("递归删除目录失败", [&] { remove_tree(path); });
    } else {
        run_step("删除空目录失败", [&] { remove_empty_folder(path); });
    }
    // Gone by the user's wish: the end of the program has nothing left of it.
    if (own_entry) forget_folder(folder.st_dev, folder.st_ino);
}

}  // namespace tessaline
