#pragma once
// The file-system steps of the file commands, with plain POSIX behaviour.
// Each failing step throws FileSystemError whose text is the cause shown to
// the user: "{system message} (os error N)", or a short text of its own.
#include <stdexcept>
#include <string>

namespace tessaline {

class FileSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the path's metadata can be read, links followed: a dangling link,
// a missing path and a name that cannot be a path all count as missing.
bool path_exists(const std::string& path);

// The same query asking for a folder; any failure counts as not a folder.
bool is_folder(const std::string& path);

// The cause given for a path that names something other than a regular
// file (a FIFO, a device, a folder where a file is read).
inline constexpr const char* kNotRegularFileText = "not a regular file";

// Whether the path names a regular file, links followed. Never opens it.
bool is_regular_file(const std::string& path);

// The whole content of a regular file, as bytes. Anything else (a FIFO, a
// device) is refused at once: the open never blocks.
std::string read_file_bytes(const std::string& path);

// Creates the folder and every missing parent; an existing folder is fine.
void create_folders(const std::string& path);

// Removes one directory entry that is not a folder (unlink: a folder is
// refused, a link is removed rather than its target).
void remove_file(const std::string& path);

// Removes a folder only when it is empty.
void remove_empty_folder(const std::string& path);

// Removes a folder with everything in it. Links inside, and a link at
// `path` itself however it is spelled ("link", "link/", "link/."), are
// removed as links: nothing outside the tree is touched. A path ending in
// ".." is refused, as it names no entry of its own.
void remove_tree(const std::string& path);

}  // namespace tessaline
