#pragma once
// New files under names nobody else chose: whatever is already at a name, a
// link above all, is never opened or written through.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace tessaline {

// A file made under a fresh name, held through its folder's descriptor, so
// that it is found and removed even when the folder is renamed meanwhile.
// Removed when it goes unless it was moved to its place; listed until then
// for removal when the program ends early (leftovers.h).
class FreshFile {
public:
    FreshFile() = default;
    ~FreshFile();
    FreshFile(FreshFile&& other) noexcept;
    FreshFile& operator=(FreshFile&& other) noexcept;
    FreshFile(const FreshFile&) = delete;
    FreshFile& operator=(const FreshFile&) = delete;

    // Open for reading and writing, close-on-exec.
    int fd() const { return fd_.get(); }
    int folder_fd() const { return folder_.get(); }
    const std::string& name() const { return name_; }

    // Renames it to `target` (a path, not bound to the folder's new place);
    // returns 0 or the OS error, when it stays a fresh file.
    int move_to(const std::string& target);

    // Removes the name now; a failed removal is not reported.
    void remove();

private:
    friend FreshFile create_fresh_file(const std::string&, std::string_view, std::string_view, mode_t);
    std::string name_;
    UniqueFd folder_;
    UniqueFd fd_;
};

// Creates an empty file `{folder}/{prefix}{random letters}{suffix}` ("" is
// the current folder) with O_CREAT|O_EXCL, trying another name while one is
// taken. `mode` is narrowed by the umask as for any new file. Throws
// std::system_error with the OS error (EINVAL for a NUL in the name).
FreshFile create_fresh_file(const std::string& folder, std::string_view prefix, std::string_view suffix, mode_t mode);

}  // namespace tessaline
