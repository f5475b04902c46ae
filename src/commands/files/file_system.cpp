#include "commands/files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/command_error.h"
#include "base/path_text.h"
#include "base/unique_fd.h"

namespace tessaline {

namespace {

[[noreturn]] void fail(int code) { throw FileSystemError(os_error_text(code)); }

// A C string for the system calls; a NUL inside would silently cut the path.
const char* c_path(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        throw FileSystemError("file name contained an unexpected NUL byte");
    }
    return path.c_str();
}

bool stat_follow(const std::string& path, struct stat& info) {
    if (path.find('\0') != std::string::npos) return false;
    return ::stat(path.c_str(), &info) == 0;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool mkdir_one(const std::string& path, int& error) {
    if (::mkdir(c_path(path), 0777) == 0) return true;
    error = errno;
    return false;
}

// Empties the folder open at `dir_fd` (taken over), depth first, without
// following any link.
void remove_contents(int dir_fd) {
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(dir_fd));
    if (!dir) {
        const int code = errno;
        ::close(dir_fd);
        fail(code);
    }
    const int fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) fail(errno);
            return;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) fail(errno);
            folder = S_ISDIR(info.st_mode);
        }
        if (folder) {
            const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) fail(errno);
            remove_contents(child);
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) fail(errno);
        } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
            fail(errno);
        }
    }
}

}  // namespace

bool path_exists(const std::string& path) {
    struct stat info {};
    return stat_follow(path, info);
}

bool is_folder(const std::string& path) {
    struct stat info {};
    return stat_follow(path, info) && S_ISDIR(info.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return stat_follow(path, info) && S_ISREG(info.st_mode);
}

std::string read_file_bytes(const std::string& path) {
    // Non-blocking, so that a FIFO without a writer cannot hold the open up;
    // it is refused below like every other file that is not a regular one.
    const UniqueFd file(::open(c_path(path), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) fail(errno);
    const int fd = file.get();
    struct stat info {};
    if (::fstat(fd, &info) != 0) fail(errno);
    if (S_ISDIR(info.st_mode)) fail(EISDIR);
    if (!S_ISREG(info.st_mode)) throw FileSystemError(kNotRegularFileText);
    std::string bytes;
    if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return bytes;
        } else if (errno != EINTR) {
            fail(errno);
        }
    }
}

void create_folders(const std::string& path) {
    if (path.empty()) return;
    int error = 0;
    if (mkdir_one(path, error)) return;
    if (error != ENOENT) {
        // Another caller may have made it meanwhile; an existing folder is fine.
        if (is_folder(path)) return;
        fail(error);
    }
    const auto parent = path_parent(path);
    if (!parent) throw FileSystemError("failed to create whole tree");
    create_folders(*parent);
    if (mkdir_one(path, error) || is_folder(path)) return;
    fail(error);
}

void remove_file(const std::string& path) {
    if (::unlink(c_path(path)) != 0) fail(errno);
}

void remove_empty_folder(const std::string& path) {
    if (::rmdir(c_path(path)) != 0) fail(errno);
}

void remove_tree(const std::string& path) {
    // "link/" and "link/." resolve through the link: work on the entry itself.
    const std::string entry = path_entry(path);
    if (path_file_name(entry) == std::nullopt && entry.ends_with("..")) {
        throw FileSystemError("a path ending in \"..\" is not removed");
    }
    struct stat info {};
    if (::lstat(c_path(entry), &info) != 0) fail(errno);
    if (!S_ISDIR(info.st_mode)) {
        // A link to a folder: the link goes, its target stays.
        remove_file(entry);
        return;
    }
    const int fd = ::open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fail(errno);
    remove_contents(fd);
    remove_empty_folder(entry);
}

}  // namespace tessaline
