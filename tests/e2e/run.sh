#!/usr/bin/env bash
# The whole program end to end: the automation build in its own Xvfb, driven
# through WebKitWebDriver with real dialogs, drags and FFmpeg.
# Uses the binaries in $TESSALINE_BUILD_DIR (default: <repo>/build). Each run
# of the journey keeps its output, screenshots, timings, the driver's logs
# (the program's standard error), the program's exit status and any core
# file in <repo>/test-artifacts/e2e/journey-N.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export TESSALINE_BUILD_DIR=${TESSALINE_BUILD_DIR:-$root/build}
export NO_AT_BRIDGE=1 PYTHONDONTWRITEBYTECODE=1
artifacts=$root/test-artifacts/e2e

for program in tessaline-studio tessaline-studio-automation tests/gui/x11-close-window; do
  if [ ! -x "$TESSALINE_BUILD_DIR/$program" ]; then
    echo "e2e: $TESSALINE_BUILD_DIR/$program is missing; build first" >&2
    exit 1
  fi
done

journey() {
  local folder=$artifacts/journey-$1
  mkdir -p "$folder"
  # The folder is the working directory of the program and its web process,
  # so a crash leaves its core file there.
  (
    cd "$folder"
    ulimit -c unlimited 2>/dev/null || true
    # A bound on the whole suite: every wait inside has its own time-out.
    TESSALINE_ARTIFACTS=$folder timeout --kill-after=20 600 \
      xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
      /usr/bin/python3 "$here/journey_test.py" -v 2>&1 | tee "$folder/journey.txt"
    exit "${PIPESTATUS[0]}"
  )
}

# The program's own line when the web view's process died under it.
web_process_died() {
  grep -l -E 'the web process of the window "[^"]*" (crashed|exceeded its memory limit)' \
    "$artifacts/journey-$1"/webdriver-*.log 2>/dev/null
}

rm -rf "$artifacts"
journey 1 && exit 0
# WebKit's web process may die under load (software GL has crashed in its
# painting); the page is then loaded afresh and the journey's state is gone.
# That alone earns one more run; any other failure stands.
if web_process_died 1; then
  echo "e2e: the web process died during the journey (see the log above); running the journey once more"
  journey 2
else
  exit 1
fi
