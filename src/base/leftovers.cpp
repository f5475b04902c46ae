#include "base/leftovers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <utility>
#include <vector>

namespace tessaline {

namespace {

struct Listed {
    std::mutex lock;
    bool ending = false;
    std::vector<pid_t> children;
    std::vector<std::pair<int, std::string>> temporaries;
};

Listed& listed() {
    static auto* state = new Listed;  // never destroyed: the end may come from any thread's last moment
    return *state;
}

}  // namespace

bool track_child(pid_t pid) {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    if (state.ending) {
        ::kill(pid, SIGKILL);
        return false;
    }
    state.children.push_back(pid);
    return true;
}

void forget_child(pid_t pid) {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    std::erase(state.children, pid);
}

bool track_temporary(int folder_fd, const std::string& name) {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    if (state.ending) {
        ::unlinkat(folder_fd, name.c_str(), 0);
        return false;
    }
    state.temporaries.emplace_back(folder_fd, name);
    return true;
}

void forget_temporary(int folder_fd, const std::string& name) {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    std::erase(state.temporaries, std::pair<int, std::string>(folder_fd, name));
}

void end_children_and_remove_temporaries() {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    state.ending = true;
    // A listed child is not reaped yet (its waiter forgets it first), so its
    // id names no other process.
    for (const pid_t pid : state.children) ::kill(pid, SIGKILL);
    // By the folder's descriptor: the file goes even when its folder was
    // renamed meanwhile.
    for (const auto& [folder, name] : state.temporaries) ::unlinkat(folder, name.c_str(), 0);
    state.children.clear();
    state.temporaries.clear();
}

}  // namespace tessaline
