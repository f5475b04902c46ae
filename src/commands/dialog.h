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

struct DialogRequest {
    enum class Kind { open_file, save_file } kind = Kind::open_file;
    std::vector<FileFilter> filters;
    std::optional<std::string> title;
    std::optional<std::string> directory;
    std::optional<std::string> file_name;
};

// Shows one dialog and blocks the calling (worker) thread until it closes.
// Answers the chosen path, or nothing when cancelled or when no dialog could
// be shown.
class DialogService {
public:
    virtual ~DialogService() = default;
    virtual std::optional<std::string> show(const DialogRequest& request) = 0;
};

std::optional<std::string> pick_video_file(DialogService& dialogs);
std::optional<std::string> pick_marker_file(DialogService& dialogs);
std::optional<std::string> pick_save_path(DialogService& dialogs, const std::string& default_dir,
                                          const std::string& default_file_name);

}  // namespace tessaline
