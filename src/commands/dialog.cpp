// Placeholder bodies until the dialog commands land.
#include "commands/dialog.h"

namespace tessaline {

std::optional<std::string> pick_video_file(DialogService& dialogs) {
    // The braces fill kind, filters, title, directory and file_name in that order: one filter with
    // the single extension mp4, and no title, folder or name, so the dialog's own defaults apply.
    return dialogs.show({DialogRequest::Kind::open_file, {{"视频文件", {"mp4"}}}, {}, {}, {}});
}
std::optional<std::string> pick_marker_file(DialogService& dialogs) {
    return dialogs.show({DialogRequest::Kind::open_file, {{"打点文件", {"tessa"}}}, {}, {}, {}});
}
std::optional<std::string> pick_save_path(DialogService& dialogs, const std::string& dir,
                                          const std::string& name) {
    // The folder and the proposed name are always set here, even when empty strings are passed in.
    return dialogs.show({DialogRequest::Kind::save_file, {{"MP4 视频", {"mp4"}}}, {}, dir, name});
}

}  // namespace tessaline
