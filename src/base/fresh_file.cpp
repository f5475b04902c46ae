#include "base/fresh_file.h"

#include <fcntl.h>
#include <sys/random.h>

#include <cerrno>
#include <system_error>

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

FreshFile create_fresh_file(const std::string& folder, std::string_view prefix, std::string_view suffix, mode_t mode) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name(prefix);
        name += random_letters();
        name += suffix;
        std::string path = path_join(folder, name);
        if (path.find('\0') != std::string::npos) throw std::system_error(EINVAL, std::generic_category());
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd) return {std::move(path), std::move(fd)};
        if (errno != EEXIST) throw std::system_error(errno, std::generic_category());
    }
    throw std::system_error(EEXIST, std::generic_category());
}

}  // namespace tessaline
