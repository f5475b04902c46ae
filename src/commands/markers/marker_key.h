#pragma once
// The key of the marker container. It is a per-user setting, never part of
// the program: taken from TESSALINE_MARKER_KEY at start-up or, when that is
// unset, read from $XDG_CONFIG_HOME/tessaline-studio/marker.key. Nothing here
// logs or shows it.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// 32 printable ASCII bytes, used unchanged as the AES-256 and the
// HMAC-SHA256 key. The bytes are wiped when the value is dropped.
class MarkerKey {
public:
    static constexpr std::size_t kSize = 32;

    // Nothing unless `text` is exactly 32 printable ASCII characters.
    static std::optional<MarkerKey> from_text(std::string_view text);

    MarkerKey(const MarkerKey& other);
    MarkerKey& operator=(const MarkerKey& other);
    ~MarkerKey();

    const unsigned char* data() const { return bytes_.data(); }

private:
    MarkerKey() = default;
    std::array<unsigned char, kSize> bytes_{};
};

// Where a key is taken from when a container needs one.
using MarkerKeySource = std::function<std::optional<MarkerKey>()>;

// Takes TESSALINE_MARKER_KEY into the program's memory and removes it from
// the environment, so that no child process inherits it: neither FFmpeg nor
// the processes that WebKit starts with our environment. The variable's bytes
// are overwritten where they stood, so that /proc/PID/environ does not show
// them to other processes of the user or to our own page. Called first thing
// in main, before any thread exists; a later call takes the variable as it
// is then (tests).
void take_marker_key_setting();

// The user's key: the variable that take_marker_key_setting took, when it
// was set (an empty value counts as unset), else the key file, whose one
// trailing line break is ignored. Nothing when neither holds a valid key; a
// key file that is not a regular file (a FIFO, a folder) holds none.
std::optional<MarkerKey> load_marker_key();

// The key file's path: $XDG_CONFIG_HOME (when absolute) or ~/.config, then
// "tessaline-studio/marker.key". Empty when no home folder is known.
std::string marker_key_file_path();

}  // namespace tessaline
