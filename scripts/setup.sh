#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12.
# Idempotent: quiet and quick when everything is already present.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  g++ cmake pkg-config make libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev
  libssl-dev libbrotli-dev libgtest-dev libgmock-dev
  libavformat-dev libavcodec-dev libavutil-dev
  # run
  ffmpeg xdg-utils fonts-noto-cjk fonts-noto-color-emoji
  # tests
  xvfb xauth x11-utils xdotool imagemagick webkit2gtk-driver chromium
  binutils-mingw-w64-x86-64 icoutils python3-pefile librsvg2-bin icnsutils
  python3-gi gir1.2-gtk-3.0 dbus-x11 at-spi2-core acl
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The machine image ships Node.js 20 with its own npm; Debian's npm conflicts with it.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's dependencies, exactly as locked.
if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.tessaline-lock
  if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
    echo "setup: npm ci"
    (cd ui && npm ci --no-audit --no-fund --loglevel=error)
    cp ui/package-lock.json "$stamp"
  fi
fi
