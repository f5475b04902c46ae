#pragma once
// Parent, stem and joining of path text by POSIX component rules: "/"
// separates components, repeated separators and "." inside the path are no
// components, and a trailing separator does not start a new one. So
// "a/b.mp4/" has the parent "a" and the stem "b", and ".." has no name.
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// The path without its last component, exactly as written up to there.
// Nothing for "" and for a root alone; "" for a bare name.
std::optional<std::string> path_parent(std::string_view path);

// The last component when it is a name (not "..", ".", or a root).
std::optional<std::string> path_file_name(std::string_view path);

// The path naming its last component itself: trailing separators and "."
// components dropped ("a/link/." and "a/link/" are "a/link"); a root or a
// lone "." stays as it is.
std::string path_entry(std::string_view path);

// The file name without its last extension; a name whose only dot is its
// first character (".hidden") stays whole.
std::optional<std::string> path_stem(std::string_view path);

// `parent` and `name` with one "/" between them unless `parent` is empty or
// already ends in "/".
std::string path_join(std::string_view parent, std::string_view name);

}  // namespace tessaline
