/*
 * Creates files in a folder held open by descriptor. It prefers O_TMPFILE, so the file has no name
 * until move_to, and falls back to O_CREAT|O_EXCL under random names. Every name is made through
 * make_named, which lists it with the leftovers registry in the same locked step. remove and
 * move_to take the name off that list again. FreshFile owns both descriptors, and a moved-from
 * object has an empty name, so its destructor unlinks nothing.
 */
#include "base/fresh_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <system_error>

#include "base/leftovers.h"
#include "base/path_text.h"

namespace tessaline {

namespace {

constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameLength = 12;
constexpr int kAttempts = 100;

std::string random_letters() {
    unsigned char bytes[kNameLength];
    std::size_t filled = 0;
    // getrandom may fill fewer bytes than asked or be interrupted, so it loops until all twelve
    // bytes are filled. EINTR retries; any other error throws.
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    std::string letters;
    // Each byte picks a character by its remainder modulo 36. For example, byte 40 gives remainder
    // 4, which is 'e'.
    for (unsigned char byte : bytes) letters += kNameLetters[byte % kNameLetters.size()];
    return letters;
}

UniqueFd open_folder(const std::string& folder) {
    // A NUL would cut the path short at c_str(), so it is refused as EINVAL.
    if (folder.find('\0') != std::string::npos) throw std::system_error(EINVAL, std::generic_category());
    // O_PATH: a folder the user may write and search but not list will do.
    UniqueFd folder_fd(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd) throw std::system_error(errno, std::generic_category());
    return folder_fd;
}

// A fresh name in `folder_fd` made by `make(name)` (0, EEXIST to try another
// name, or an OS error) and listed with its making.
std::string make_named(int folder_fd, std::string_view prefix, std::string_view suffix,
                       const std::function<int(const std::string&)>& make) {
    // Only EEXIST leads to another name. After kAttempts taken names it throws EEXIST.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name(prefix);
        name += random_letters();
        name += suffix;
        if (name.find('\0') != std::string::npos) throw std::system_error(EINVAL, std::generic_category());
        // make runs under the registry lock, so the name is listed before an early end could miss
        // it. Once ending has begun, this answers ECANCELED.
        const int error = make_listed_temporary(folder_fd, name, [&] { return make(name); });
        if (error == 0) return name;
        if (error != EEXIST) throw std::system_error(error, std::generic_category());
    }
    throw std::system_error(EEXIST, std::generic_category());
}

}  // namespace

FreshFile::~FreshFile() { remove(); }

FreshFile::FreshFile(FreshFile&& other) noexcept
    : prefix_(std::move(other.prefix_)),
      suffix_(std::move(other.suffix_)),
      name_(std::move(other.name_)),
      folder_(std::move(other.folder_)),
      fd_(std::move(other.fd_)) {
    // Clearing the moved-from name keeps its destructor from unlinking the file this object now
    // owns.
    other.name_.clear();
}

FreshFile& FreshFile::operator=(FreshFile&& other) noexcept {
    if (this != &other) {
        // This object's own name is removed before it takes over the other's.
        remove();
        prefix_ = std::move(other.prefix_);
        suffix_ = std::move(other.suffix_);
        name_ = std::move(other.name_);
        folder_ = std::move(other.folder_);
        fd_ = std::move(other.fd_);
        other.name_.clear();
    }
    return *this;
}

int FreshFile::give_name() {
    // A file that already has a name needs no new one.
    if (!name_.empty()) return 0;
    if (!fd_) return ENOENT;
    // linkat with AT_SYMLINK_FOLLOW on the /proc/self/fd entry gives the open, nameless file a
    // name in the folder.
    const std::string open_file = "/proc/self/fd/" + std::to_string(fd_.get());
    try {
        name_ = make_named(folder_.get(), prefix_, suffix_, [&](const std::string& name) {
            const bool linked =
                ::linkat(AT_FDCWD, open_file.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
            return linked ? 0 : errno;
        });
    } catch (const std::system_error& error) {
        // make_named reports failure by throwing. Here the exception becomes the returned OS
        // error.
        return error.code().value();
    }
    return 0;
}

int FreshFile::move_to(const std::string& target) {
    if (target.find('\0') != std::string::npos) return EINVAL;
    if (const int error = give_name(); error != 0) return error;
    // On failure name_ is kept and stays listed, so the destructor still removes it.
    if (::renameat(folder_.get(), name_.c_str(), AT_FDCWD, target.c_str()) != 0) return errno;
    // Once renamed into place it is no longer a temporary. It leaves the list, and the cleared
    // name stops the destructor from removing it.
    forget_temporary(folder_.get(), name_);
    name_.clear();
    return 0;
}

void FreshFile::remove() {
    if (name_.empty()) return;
    ::unlinkat(folder_.get(), name_.c_str(), 0);
    forget_temporary(folder_.get(), name_);
    name_.clear();
}

FreshFile create_named_fresh_file(const std::string& folder, std::string_view prefix, std::string_view suffix,
                                  mode_t mode) {
    UniqueFd folder_fd = open_folder(folder);
    UniqueFd fd;
    std::string name = make_named(folder_fd.get(), prefix, suffix, [&](const std::string& name) {
        // fd is set inside the callback so that the descriptor of the successful attempt outlives
        // make_named. O_EXCL and O_NOFOLLOW refuse an existing name or link.
        fd =
            UniqueFd(::openat(folder_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        return fd ? 0 : errno;
    });
    FreshFile file;
    file.prefix_ = prefix;
    file.suffix_ = suffix;
    file.name_ = std::move(name);
    file.folder_ = std::move(folder_fd);
    file.fd_ = std::move(fd);
    return file;
}

FreshFile create_fresh_file(const std::string& folder, std::string_view prefix, std::string_view suffix, mode_t mode) {
    UniqueFd folder_fd = open_folder(folder);
    // name_ stays empty here; give_name names the file later, if move_to needs it.
    UniqueFd fd(::openat(folder_fd.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (!fd) {
        // A file system without unnamed files (or an old kernel) says so thus.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            // The fallback opens the folder again by its path.
            return create_named_fresh_file(folder, prefix, suffix, mode);
        }
        throw std::system_error(errno, std::generic_category());
    }
    FreshFile file;
    file.prefix_ = prefix;
    file.suffix_ = suffix;
    file.folder_ = std::move(folder_fd);
    file.fd_ = std::move(fd);
    return file;
}

}  // namespace tessaline
