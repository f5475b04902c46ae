#pragma once
// The native file dialogs, reached through a service that start-up registers.
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; the first is the default
};

// One dialog as a command describes it. Where a field is empty the platform
// dialog's own default is in force.
struct DialogRequest {
    enum class Kind { open_file, save_file } kind = Kind::open_file;
    std::vector<FileFilter> filters;
    std::optional<std::string> title;
    std::optional<std::string> directory;  // the folder it opens in
    std::optional<std::string> file_name;  // the name proposed (save dialogs)
};

// What the user chose: a local file path, or a location that has none (a
// URL of a remote file).
struct DialogChoice {
    enum class Kind { path, url } kind = Kind::path;
    std::string location;
};

// Shows one dialog and blocks the calling (worker) thread until it closes.
// Answers the choice, or nothing when cancelled or when no dialog could be
// shown. Implementations are safe to call from several threads at once.
class DialogService {
public:
    virtual ~DialogService() = default;
    virtual std::optional<DialogChoice> show(const DialogRequest& request) = 0;
};

// The dialog commands: the chosen path, or nothing when cancelled. A choice
// that is no local path fails with "路径转换失败: URL is not a valid path".
std::optional<std::string> pick_video_file(DialogService& dialogs);
std::optional<std::string> pick_marker_file(DialogService& dialogs);
std::optional<std::string> pick_save_path(DialogService& dialogs, const std::string& default_dir,
                                          const std::string& default_file_name);

// A saved file's path with ".{extension}" added when its name has no
// extension, as save dialogs do with their default extension ("clip" gives
// "clip.mp4", "clip." gives "clip.mp4", "clip.MOV" and
// ".hidden.mp4" stay, ".hidden" gives ".hidden.mp4").
std::string with_default_extension(const std::string& path, const std::string& extension);

}  // namespace tessaline
