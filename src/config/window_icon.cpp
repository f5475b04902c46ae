/*
 * Exposes generated icon pixels as a fixed-size span; a build whose included data has the wrong
 * size fails to compile.
 */
#include "config/window_icon.h"

namespace tessaline {

namespace {

constexpr std::uint8_t kPixels[] = {
#include "config/window_icon_pixels.inc"
};
static_assert(sizeof kPixels == WindowIcon::kBytes, "run icons/make-icons.sh");

}  // namespace

WindowIcon default_window_icon() { return WindowIcon{std::span<const std::uint8_t, WindowIcon::kBytes>(kPixels)}; }

}  // namespace tessaline
