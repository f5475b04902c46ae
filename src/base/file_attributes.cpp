#include "base/file_attributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

namespace tessaline {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

// One of the attribute calls, asked for its size first: the bytes, or the OS
// error (ENODATA for none).
template <class Call>
std::optional<std::string> sized(Call call, int& error) {
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) {
            error = errno;
            return std::nullopt;
        }
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const ssize_t got = call(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        if (errno != ERANGE) {  // ERANGE: it grew meanwhile
            error = errno;
            return std::nullopt;
        }
    }
}

std::vector<std::string> names_in(const std::string& list) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = list.find('\0', start);
        names.push_back(list.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

mode_t umask_now() {
    // Read, not set and reset: umask() would change it for every thread.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

// The bits a default ACL gives a new file: its owner, mask (or owning
// group) and other entries. The kernel's format: a 4-byte version, then
// entries of a 2-byte tag, a 2-byte permission and a 4-byte id.
std::optional<mode_t> default_acl_bits(const std::string& acl) {
    constexpr std::uint16_t kOwner = 0x01, kGroup = 0x04, kMask = 0x10, kOther = 0x20;
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0) return std::nullopt;
    std::optional<mode_t> owner, group, mask, other;
    for (std::size_t at = 4; at < acl.size(); at += 8) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(acl[at + i]); };
        const std::uint16_t tag = static_cast<std::uint16_t>(byte(0) | byte(1) << 8);
        const mode_t permission = byte(2) & 07;
        if (tag == kOwner) owner = permission;
        if (tag == kGroup) group = permission;
        if (tag == kMask) mask = permission;
        if (tag == kOther) other = permission;
    }
    if (!owner || !group || !other) return std::nullopt;
    return *owner << 6 | mask.value_or(*group) << 3 | *other;
}

}  // namespace

int carry_extended_attributes(const std::string& from, int to_fd) {
    int error = 0;
    const auto list =
        sized([&](char* data, std::size_t size) { return ::llistxattr(from.c_str(), data, size); }, error);
    if (!list && error != ENOTSUP) return error;
    const std::vector<std::string> names = list ? names_in(*list) : std::vector<std::string>{};
    for (const std::string& name : names) {
        const auto value = sized(
            [&](char* data, std::size_t size) { return ::lgetxattr(from.c_str(), name.c_str(), data, size); }, error);
        if (!value) return error;
        // One the system gave the new file already (a security label) needs
        // no right to set again.
        const auto present =
            sized([&](char* data, std::size_t size) { return ::fgetxattr(to_fd, name.c_str(), data, size); }, error);
        if (present == value) continue;
        if (::fsetxattr(to_fd, name.c_str(), value->data(), value->size(), 0) != 0) return errno;
    }
    // One inherited from the folder's default ACL.
    if (std::find(names.begin(), names.end(), kAccessAcl) == names.end() && ::fremovexattr(to_fd, kAccessAcl) != 0 &&
        errno != ENODATA && errno != ENOTSUP) {
        return errno;
    }
    return 0;
}

mode_t new_file_permissions(int folder_fd, mode_t requested) {
    int error = 0;
    const std::string folder = "/proc/self/fd/" + std::to_string(folder_fd);
    const auto acl =
        sized([&](char* data, std::size_t size) { return ::getxattr(folder.c_str(), kDefaultAcl, data, size); }, error);
    if (acl) {
        if (const auto bits = default_acl_bits(*acl)) return requested & *bits;
    }
    return requested & ~umask_now() & 0777;
}

}  // namespace tessaline
