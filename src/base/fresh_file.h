#pragma once
// New files under names nobody else chose: whatever is already at a name, a
// link above all, is never opened or written through.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace tessaline {

struct FreshFile {
    std::string path;
    UniqueFd fd;  // open for reading and writing, close-on-exec
};

// Creates an empty file `{folder}/{prefix}{random letters}{suffix}` ("" is
// the current folder) with O_CREAT|O_EXCL, trying another name while one is
// taken. `mode` is narrowed by the umask as for any new file. Throws
// std::system_error with the OS error (EINVAL for a NUL in the name).
FreshFile create_fresh_file(const std::string& folder, std::string_view prefix, std::string_view suffix, mode_t mode);

}  // namespace tessaline
