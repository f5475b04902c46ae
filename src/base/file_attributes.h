#pragma once
// Who may read a file beyond its permission bits: its access ACL and its
// other extended attributes, carried from one file to its successor as
// bytes, and the rights a new file gets in a folder.
#include <sys/types.h>

#include <string>

namespace tessaline {

// Gives the open file `to_fd` every extended attribute the file at `from`
// (links not followed) has, its access ACL among them, and takes away an
// access ACL `from` has not. Answers 0, or the OS error of the first one that
// could not be carried.
int carry_extended_attributes(const std::string& from, int to_fd);

// The permission bits a file created now with `requested` in the folder open
// at `folder_fd` gets: narrowed by the folder's default ACL where it has
// one, by the umask otherwise.
mode_t new_file_permissions(int folder_fd, mode_t requested);

}  // namespace tessaline
