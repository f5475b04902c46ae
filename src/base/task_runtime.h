#pragma once
// The shared runtime on which every command runs as a task of its own.
#include <functional>

namespace tessaline {

// Starts `task` on a worker thread and returns at once. A worker is reused
// when one is idle, otherwise a new one is started, so a task that blocks for
// minutes (a dialog, an FFmpeg run) never holds up another. Tasks are never
// cancelled; an exception that escapes a task is swallowed. Answers 0, or
// the OS error when no thread could be started (the system's limit is
// reached): the task is then dropped without running.
[[nodiscard]] int spawn_task(std::function<void()> task);

}  // namespace tessaline
