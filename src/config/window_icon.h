#pragma once
// The default window icon: 16 x 16 pixels, RGBA, rows top to bottom. The
// same picture as the smallest image of the program's icon set.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaline {

struct WindowIcon {
    static constexpr std::size_t kWidth = 16;
    static constexpr std::size_t kHeight = 16;
    static constexpr std::size_t kBytes = kWidth * kHeight * 4;
    std::span<const std::uint8_t, kBytes> rgba;  // static data, never copied
};

WindowIcon default_window_icon();

}  // namespace tessaline
