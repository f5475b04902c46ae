#pragma once
// The facts of recently probed sources, kept per file for the clip
// commands, so that a run of many clips of one video probes it once. A file
// counts as unchanged while its device, inode, size, modification time and
// status change time (both to the nanosecond) stay the same.
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

#include "commands/video/ffmpeg_probe.h"

namespace tessaline {

// How many sources are kept; the one used least recently goes first.
inline constexpr std::size_t kSourceCacheCapacity = 64;

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& other) const;
};

// The identity of the file at `path` (links followed); none when it cannot
// be read.
std::optional<FileIdentity> file_identity(const std::string& path);

// The facts `ffprobe` gave for the file while it had this identity.
std::optional<SourceFacts> remembered_source_facts(const std::string& ffprobe, const FileIdentity& identity);

void remember_source_facts(const std::string& ffprobe, const FileIdentity& identity, const SourceFacts& facts);

}  // namespace tessaline
