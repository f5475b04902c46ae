#pragma once
// The shared runtime on which every command runs as a task of its own.
#include <cstddef>
#include <functional>

namespace tessaline {

// Tasks wait for one another only within their lane, so that work that
// blocks for minutes (a dialog, an FFmpeg run) holds up no other kind.
enum class TaskLane {
    files,    // file and folder work that ends in moments
    dialogs,  // a native dialog, open until the user answers it
    probes,   // a short tool run (ffprobe, FFmpeg's version)
    runs,     // clips and merges: FFmpeg for as long as the media takes
};

// At most this many tasks of the lane run at once.
std::size_t lane_worker_limit(TaskLane lane);

// Starts `task` on a worker of `lane` and returns at once. A worker is
// reused when one is idle, a new one started while the lane is under its
// limit; beyond it the task waits its turn, however many wait. Tasks are
// never cancelled; an exception that escapes a task is swallowed. Answers
// 0, or the OS error when no thread could be started and the lane has no
// worker to run the task later (the system's limit is reached): the task is
// then dropped without running.
[[nodiscard]] int spawn_task(TaskLane lane, std::function<void()> task);

}  // namespace tessaline
