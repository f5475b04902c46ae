/*
 * Keeps one process-wide list, under one mutex, of started children, temporary file names and made
 * folders. end_children_and_remove_temporaries uses it to kill and remove them when the program
 * ends early. Each start or make call runs its creating step while holding the lock and lists the
 * result before releasing it. Once ending is set, these calls refuse with ECANCELED, so nothing is
 * created after cleanup. The forget calls drop an entry whose owner has dealt with it.
 */
#include "base/leftovers.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <utility>
#include <vector>

#include "base/unique_fd.h"

namespace tessaline {

namespace {

// The device and inode let removal check that the name still holds the same folder.
struct ListedFolder {
    UniqueFd parent;
    std::string name;
    dev_t device;
    ino_t inode;
};

struct Listed {
    std::mutex lock;
    bool ending = false;
    std::vector<pid_t> children;
    std::vector<std::pair<int, std::string>> temporaries;
    std::vector<ListedFolder> folders;
};

Listed& listed() {
    static auto* state = new Listed;  // never destroyed: the end may come from any thread's last moment
    return *state;
}

// A test hook, run under the lock right after each creation and before it is listed.
std::atomic<void (*)()> listing_hold{nullptr};

void hold_if_asked() {
    if (const auto hold = listing_hold.load()) hold();
}

int remove_entry(const char* path, const struct stat*, int, FTW*) {
    ::remove(path);
    return 0;
}

// Everything in it first, links removed as links.
void remove_folder(const ListedFolder& folder) {
    struct stat now {};
    // Nothing is removed when the name now holds a non-folder, a link, or a different folder.
    if (::fstatat(folder.parent.get(), folder.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(now.st_mode) ||
        now.st_dev != folder.device || now.st_ino != folder.inode) {
        return;
    }
    // The path goes through the parent's descriptor, so a renamed parent is still found. FTW_DEPTH
    // removes contents before their folder, FTW_PHYS leaves links unfollowed, and FTW_MOUNT stays
    // on one file system.
    const std::string path = "/proc/self/fd/" + std::to_string(folder.parent.get()) + "/" + folder.name;
    ::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

}  // namespace

pid_t start_listed_child(const std::function<pid_t()>& start) {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    // After ending has begun, nothing is started; the call returns -1 with errno set to ECANCELED.
    if (state.ending) {
        errno = ECANCELED;
        return -1;
    }
    // start runs under the lock, so ending cannot come between starting a child and listing it.
    const pid_t pid = start();
    hold_if_asked();
    state.children.push_back(pid);
    return pid;
}

void forget_child(pid_t pid) {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    std::erase(state.children, pid);
}

int make_listed_temporary(int folder_fd, const std::string& name, const std::function<int()>& make) {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    if (state.ending) return ECANCELED;
    if (const int error = make(); error != 0) return error;
    hold_if_asked();
    state.temporaries.emplace_back(folder_fd, name);
    return 0;
}

void forget_temporary(int folder_fd, const std::string& name) {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    std::erase(state.temporaries, std::pair<int, std::string>(folder_fd, name));
}

int make_listed_folder(int folder_fd, const std::string& name, const std::function<int()>& make) {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    if (state.ending) return ECANCELED;
    // The duplicate is 3 or higher and close-on-exec. The listing owns it, so the caller may close
    // its own descriptor.
    UniqueFd parent(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 3));
    if (!parent) return errno;
    if (const int error = make(); error != 0) return error;
    hold_if_asked();
    struct stat made {};
    if (::fstatat(parent.get(), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    state.folders.push_back({std::move(parent), name, made.st_dev, made.st_ino});
    return 0;
}

void forget_folder(dev_t device, ino_t inode) {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    // Entries are matched by device and inode only, not by name.
    std::erase_if(state.folders, [&](const ListedFolder& f) { return f.device == device && f.inode == inode; });
}

void end_children_and_remove_temporaries() {
    Listed& state = listed();
    std::lock_guard guard(state.lock);
    // This is set first, under the lock, so every later start or make call refuses.
    state.ending = true;
    // A listed child is not reaped yet (its waiter forgets it first), so its
    // id names no other process.
    for (const pid_t pid : state.children) ::kill(pid, SIGKILL);
    // By the folder's descriptor: the file goes even when its folder was
    // renamed meanwhile.
    for (const auto& [folder, name] : state.temporaries) ::unlinkat(folder, name.c_str(), 0);
    for (const ListedFolder& folder : state.folders) remove_folder(folder);
    // The cleared lists leave a second call with nothing to do.
    state.children.clear();
    state.temporaries.clear();
    state.folders.clear();
}

// The hook is stored atomically because hold_if_asked reads it without the registry's lock held.
void hold_each_listing_for_tests(void (*hold)()) { listing_hold = hold; }

}  // namespace tessaline
