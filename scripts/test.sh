#!/usr/bin/env bash
# Sets up, builds and runs every test suite. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/setup.sh

export NO_AT_BRIDGE=1
mkdir -p test-artifacts

echo "== layers: includes point down, windowing headers only in the host"
python3 scripts/check_layers.py

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

echo "== core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_SANITIZE=ON -DTESSALINE_CORE_ONLY=ON \
  -DTESSALINE_HOST_LIBRARY=ON >/dev/null
cmake --build build-sanitize -j"$jobs" --target core_tests tessaline-invoke ipc_bridge_window_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize -L core --output-on-failure -j"$jobs"
echo "== the bridge in a real web view under the same sanitizers (Xvfb)"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-sanitize -L gui --output-on-failure

echo "== native tests (GUI tests under Xvfb)"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j"$jobs"
echo "== what the output checks add to FFmpeg's own work (figures only)"
xvfb-run -a -s "-screen 0 1280x1024x24" python3 tools/bench_output_checks.py build/tessaline-invoke

echo "== page: type check, lint (import boundaries) and unit tests"
(cd ui && npm run typecheck && npm run lint && npm test)
echo "== page: planning benchmark (figures only)"
(cd ui && npm run bench)
echo "== page: runs through tessaline-invoke on real FFmpeg"
(cd ui && TESSALINE_INVOKE="$root/build/tessaline-invoke" npm run test:e2e-node)
echo "== page: built page in Chromium"
(cd ui && npm run test:browser)

for suite in tests/e2e/run.sh; do
  if [ -x "$suite" ]; then
    echo "== $suite"
    "$suite"
  fi
done
echo "== all suites passed"
