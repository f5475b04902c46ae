#pragma once
// New files under names nobody else chose: whatever is already at a name, a
// link above all, is never opened or written through.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace tessaline {

// A file made in a folder, held through the folder's descriptor, so that it
// is found and removed even when the folder is renamed meanwhile. Where the
// file system allows, it has no name until it is moved to its place: a
// program killed before leaves nothing in the folder. Otherwise it has a
// fresh name, removed when it goes unless it was moved to its place, and
// listed until then for removal when the program ends early (leftovers.h).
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
    // Empty while the file has no name.
    const std::string& name() const { return name_; }

    // Renames it to `target` (a path, not bound to the folder's new place),
    // giving it a fresh name in its folder first when it has none; answers
    // 0 or the OS error, when it stays a fresh file.
    int move_to(const std::string& target);

    // Removes the name now; a failed removal is not reported.
    void remove();

private:
    friend FreshFile create_named_fresh_file(const std::string&, std::string_view, std::string_view, mode_t);
    friend FreshFile create_fresh_file(const std::string&, std::string_view, std::string_view, mode_t);
    int give_name();

    std::string prefix_;
    std::string suffix_;
    std::string name_;
    UniqueFd folder_;
    UniqueFd fd_;
};

// Creates an empty file in `folder` ("" is the current folder) with no name
// (O_TMPFILE), or where the file system has none, as create_named_fresh_file
// does. Its name, once it has one, is `{prefix}{random letters}{suffix}`.
// `mode` is narrowed by the umask as for any new file. Throws
// std::system_error with the OS error (EINVAL for a NUL in the name).
FreshFile create_fresh_file(const std::string& folder, std::string_view prefix, std::string_view suffix, mode_t mode);

// The same under a fresh name from the start, made with O_CREAT|O_EXCL,
// trying another name while one is taken.
FreshFile create_named_fresh_file(const std::string& folder, std::string_view prefix, std::string_view suffix,
                                  mode_t mode);

}  // namespace tessaline
