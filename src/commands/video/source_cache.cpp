/*
 * Keeps one process-wide, mutex-guarded list of at most kSourceCacheCapacity probe results, each
 * keyed by the ffprobe path and a stat-based file identity. file_identity stats a path.
 * remembered_source_facts moves a hit to the front of the list. remember_source_facts replaces any
 * entry with the same key and puts the new one first. Facts are found again only while every
 * identity field matches, both timestamps to the nanosecond, so touching or rewriting a file makes
 * the next lookup miss.
 */
#include "commands/video/source_cache.h"

#include <sys/stat.h>

#include <list>
#include <mutex>

namespace tessaline {

namespace {

// timespec has no operator==, so seconds and nanoseconds are compared field by field.
bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

struct Entry {
    std::string ffprobe;
    FileIdentity identity;
    SourceFacts facts;
};

// Commands run on several workers at once.
class SourceCache {
public:
    std::optional<SourceFacts> find(const std::string& ffprobe, const FileIdentity& identity) {
        const std::lock_guard lock(mutex_);
        const auto found = find_entry(ffprobe, identity);
        if (found == entries_.end()) return std::nullopt;
        // splice relinks the node without copying it, so `found` still points at the same entry
        // for the return below.
        entries_.splice(entries_.begin(), entries_, found);
        return found->facts;
    }

    void store(const std::string& ffprobe, const FileIdentity& identity, const SourceFacts& facts) {
        const std::lock_guard lock(mutex_);
        const auto found = find_entry(ffprobe, identity);
        // Erasing first keeps one entry per key, so storing an unchanged file again takes no
        // second slot.
        if (found != entries_.end()) entries_.erase(found);
        entries_.push_front(Entry{ffprobe, identity, facts});
        // Each call adds one entry, so dropping one from the back, the least recently used, keeps
        // the size at capacity.
        if (entries_.size() > kSourceCacheCapacity) entries_.pop_back();
    }

private:
    std::list<Entry>::iterator find_entry(const std::string& ffprobe, const FileIdentity& identity) {
        // A linear scan; the list never holds more than kSourceCacheCapacity entries.
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->identity == identity && entry->ffprobe == ffprobe) return entry;
        }
        return entries_.end();
    }

    std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
};

SourceCache& cache() {
    // A function-local static is initialised once, even when workers first call it at the same
    // time.
    static SourceCache instance;
    return instance;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           same_time(modified, other.modified) && same_time(changed, other.changed);
}

std::optional<FileIdentity> file_identity(const std::string& path) {
    struct stat info {};
    // c_str would cut a path holding a NUL short and name another file, so such a path counts as
    // unreadable, like a failed stat.
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

std::optional<SourceFacts> remembered_source_facts(const std::string& ffprobe, const FileIdentity& identity) {
    return cache().find(ffprobe, identity);
}

void remember_source_facts(const std::string& ffprobe, const FileIdentity& identity, const SourceFacts& facts) {
    cache().store(ffprobe, identity, facts);
}

}  // namespace tessaline
