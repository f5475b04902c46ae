#pragma once
// Opening a folder in the user's file manager.
#include <string>

namespace tessaline {

// Starts the desktop's opener ("xdg-open") on the path and returns without
// waiting for it. Fails with "目录不存在: {}" when the path cannot be
// examined, "打开文件管理器失败: {}" when the opener cannot be started.
void open_in_file_manager(const std::string& dir_path);

// The argument the opener gets: the path made absolute, so that no path can
// be read as an option ("-x") or a URL ("http:/…").
std::string opener_argument(const std::string& dir_path);

}  // namespace tessaline
