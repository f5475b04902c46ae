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

journey() {
  # A bound on the whole suite: every wait inside has its own time-out.
  timeout --kill-after=20 600 \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    /usr/bin/python3 "$here/journey_test.py" -v 2>&1 | tee "$1"
  return "${PIPESTATUS[0]}"
}

mkdir -p "$TESSALINE_ARTIFACTS"
first="$TESSALINE_ARTIFACTS/journey-1.txt"
journey "$first" && exit 0
# WebKit's WebDriver now and then drops a session ("page crash or hang")
# under load. That alone earns one more run; any other failure stands.
if grep -q '"invalid session id"' "$first"; then
  echo "e2e: the WebDriver session was lost (see $first and the webdriver logs); running the journey once more"
  journey "$TESSALINE_ARTIFACTS/journey-2.txt"
else
  exit 1
fi
