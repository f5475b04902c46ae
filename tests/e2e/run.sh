#!/usr/bin/env bash
# The whole program end to end: the automation build in its own Xvfb, driven
# through WebKitWebDriver with real dialogs, drags and FFmpeg.
# Uses the binaries in $TESSALINE_BUILD_DIR (default: <repo>/build);
# screenshots and timings go to <repo>/test-artifacts/e2e.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export TESSALINE_BUILD_DIR=${TESSALINE_BUILD_DIR:-$root/build}
export TESSALINE_ARTIFACTS=$root/test-artifacts/e2e
export NO_AT_BRIDGE=1 PYTHONDONTWRITEBYTECODE=1

for program in tessaline-studio tessaline-studio-automation tests/gui/x11-close-window; do
  if [ ! -x "$TESSALINE_BUILD_DIR/$program" ]; then
    echo "e2e: $TESSALINE_BUILD_DIR/$program is missing; build first" >&2
    exit 1
  fi
done

# A bound on the whole suite: every wait inside has its own time-out.
exec timeout --kill-after=20 600 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  /usr/bin/python3 "$here/journey_test.py" -v
