/*
 * Turns the three dialog commands into DialogRequests for the registered DialogService and reduces
 * its answer to a local path. Each picker builds a request with one fixed filter and passes it
 * through show_for_path, which keeps a cancel as nothing and throws for a URL choice.
 * with_default_extension stands apart: it appends an extension to a saved path whose name has
 * none.
 */
#include "commands/files/dialog.h"

#include "base/command_error.h"
#include "base/path_text.h"

namespace tessaline {

namespace {

const FileFilter kVideoFilter{"视频文件", {"mp4", "mov", "avi", "mkv", "wmv", "flv", "webm"}};
const FileFilter kMarkerFilter{"打点文件", {"tessa", "json", "txt", "csv"}};
const FileFilter kSaveFilter{"MP4 视频", {"mp4"}};

// A cancel passes through as nullopt, and any url choice throws CommandError, so callers only ever
// receive a path.
std::optional<std::string> show_for_path(DialogService& dialogs, const DialogRequest& request) {
    auto choice = dialogs.show(request);
    if (!choice) return std::nullopt;
    if (choice->kind != DialogChoice::Kind::path) {
        throw CommandError(step_failed("路径转换失败", "URL is not a valid path"));
    }
    return std::move(choice->location);
}

DialogRequest open_request(const FileFilter& filter) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::open_file;
    request.filters = {filter};
    return request;
}

}  // namespace

std::optional<std::string> pick_video_file(DialogService& dialogs) {
    return show_for_path(dialogs, open_request(kVideoFilter));
}

std::optional<std::string> pick_marker_file(DialogService& dialogs) {
    return show_for_path(dialogs, open_request(kMarkerFilter));
}

std::optional<std::string> pick_save_path(DialogService& dialogs, const std::string& default_dir,
                                          const std::string& default_file_name) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::save_file;
    request.filters = {kSaveFilter};
    // An empty folder is left unset so the dialog's own default applies; the proposed name is
    // always set, even when empty.
    if (!default_dir.empty()) request.directory = default_dir;
    request.file_name = default_file_name;
    return show_for_path(dialogs, request);
}

std::string with_default_extension(const std::string& path, const std::string& extension) {
    const auto name = path_file_name(path);
    // With no file name, or with an empty extension, the path comes back unchanged.
    if (!name || extension.empty()) return path;
    const std::size_t dot = name->rfind('.');
    // A dot after the first character with text after it counts as an extension: for "clip.MOV"
    // the dot is 4 and 4 + 1 < 8, so it is kept. ".hidden" has its only dot at 0 and gets ".mp4",
    // and "clip." has dot + 1 equal to its size, so it falls through.
    if (dot != std::string::npos && dot != 0 && dot + 1 < name->size()) return path;
    // A name ending in a dot gets the extension after that dot.
    std::string result = path;
    if (!result.ends_with('.')) result += '.';
    return result + extension;
}

}  // namespace tessaline
