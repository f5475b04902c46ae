#include "commands/markers/marker_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/unique_fd.h"
#include "base/withheld_settings.h"

extern char** environ;

namespace tessaline {

namespace {

// A key file is tiny; anything larger is not a key and is not read whole.
constexpr std::size_t kKeyFileLimit = 256;

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// Holds key material read from a file and wipes it when done.
struct WipedText {
    std::string text;
    ~WipedText() {
        if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    }
};

std::optional<MarkerKey> key_from_file(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // Non-blocking, so that a FIFO without a writer cannot hold the call up;
    // only a regular file is a key file.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    WipedText content;
    content.text.resize(kKeyFileLimit + 1);
    std::size_t filled = 0;
    while (filled < content.text.size()) {
        const ssize_t n = ::read(file.get(), content.text.data() + filled, content.text.size() - filled);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(n);
    }
    content.text.resize(filled);
    if (content.text.size() > kKeyFileLimit) return std::nullopt;
    std::string_view key = content.text;
    // Editors end a file with a line break; it is not part of the key.
    if (key.ends_with('\n')) key.remove_suffix(1);
    if (key.ends_with('\r')) key.remove_suffix(1);
    return MarkerKey::from_text(key);
}

// The variable's value as start-up took it; empty when it was unset.
WipedText& taken_variable() {
    static WipedText taken;
    return taken;
}

}  // namespace

std::optional<MarkerKey> MarkerKey::from_text(std::string_view text) {
    if (text.size() != kSize) return std::nullopt;
    MarkerKey key;
    for (std::size_t i = 0; i < kSize; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        key.bytes_[i] = c;
    }
    return key;
}

MarkerKey::MarkerKey(const MarkerKey& other) : bytes_(other.bytes_) {}

MarkerKey& MarkerKey::operator=(const MarkerKey& other) {
    bytes_ = other.bytes_;
    return *this;
}

MarkerKey::~MarkerKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::string marker_key_file_path() {
    std::string base;
    // Relative values are invalid by the base-directory rules and ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const std::string home = home_folder();
        if (home.empty()) return {};
        base = home + "/.config";
    }
    if (!base.ends_with('/')) base += '/';
    return base + "tessaline-studio/marker.key";
}

void take_marker_key_setting() {
    WipedText& taken = taken_variable();
    if (!taken.text.empty()) OPENSSL_cleanse(taken.text.data(), taken.text.size());
    taken.text.clear();
    if (const char* value = std::getenv(kMarkerKeyVariable.data()); value != nullptr) taken.text = value;
    // unsetenv only drops the pointers: the bytes stay in the block that the
    // system shows as /proc/PID/environ for the program's whole life. Every
    // entry of the name is wiped in place once it is out of the list.
    std::vector<char*> entries;
    const std::size_t name_length = kMarkerKeyVariable.size();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, kMarkerKeyVariable.data(), name_length) == 0 && (*entry)[name_length] == '=') {
            entries.push_back(*entry);
        }
    }
    ::unsetenv(kMarkerKeyVariable.data());
    for (char* entry : entries) OPENSSL_cleanse(entry, std::strlen(entry));
}

std::optional<MarkerKey> load_marker_key() {
    if (const std::string& taken = taken_variable().text; !taken.empty()) return MarkerKey::from_text(taken);
    return key_from_file(marker_key_file_path());
}

}  // namespace tessaline
