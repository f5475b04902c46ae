#include "base/fresh_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    std::string letters;
    for (unsigned char byte : bytes) letters += kNameLetters[byte % kNameLetters.size()];
    return letters;
}

}  // namespace

FreshFile::~FreshFile() { remove(); }

FreshFile::FreshFile(FreshFile&& other) noexcept
    : name_(std::move(other.name_)), folder_(std::move(other.folder_)), fd_(std::move(other.fd_)) {
    other.name_.clear();
}

FreshFile& FreshFile::operator=(FreshFile&& other) noexcept {
    if (this != &other) {
        remove();
        name_ = std::move(other.name_);
        folder_ = std::move(other.folder_);
        fd_ = std::move(other.fd_);
        other.name_.clear();
    }
    return *this;
}

int FreshFile::move_to(const std::string& target) {
    if (name_.empty()) return ENOENT;
    if (target.find('\0') != std::string::npos) return EINVAL;
    if (::renameat(folder_.get(), name_.c_str(), AT_FDCWD, target.c_str()) != 0) return errno;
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

FreshFile create_fresh_file(const std::string& folder, std::string_view prefix, std::string_view suffix, mode_t mode) {
    if (folder.find('\0') != std::string::npos) throw std::system_error(EINVAL, std::generic_category());
    // O_PATH: a folder the user may write and search but not list will do.
    UniqueFd folder_fd(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd) throw std::system_error(errno, std::generic_category());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name(prefix);
        name += random_letters();
        name += suffix;
        if (name.find('\0') != std::string::npos) throw std::system_error(EINVAL, std::generic_category());
        UniqueFd fd(::openat(folder_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd) {
            if (errno != EEXIST) throw std::system_error(errno, std::generic_category());
            continue;
        }
        if (!track_temporary(folder_fd.get(), name)) throw std::system_error(ECANCELED, std::generic_category());
        FreshFile file;
        file.name_ = std::move(name);
        file.folder_ = std::move(folder_fd);
        file.fd_ = std::move(fd);
        return file;
    }
    throw std::system_error(EEXIST, std::generic_category());
}

}  // namespace tessaline
