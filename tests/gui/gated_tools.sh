#!/bin/sh
# Starts record_exit.sh in a mount namespace of its own where the tools named
# in $TESSALINE_GATED_TOOLS (ffprobe, ffmpeg) are found first, in
# /opt/homebrew/bin on a tmpfs: each waits for a line on the named pipe
# $TESSALINE_TOOL_GATE, then runs as installed. A command's child then waits
# for the test on a source that is a regular file. Needs root.
exec unshare -m --propagation private /bin/sh -c '
  mount -t tmpfs tmpfs /opt && mkdir -p /opt/homebrew/bin || exit 1
  for tool in $TESSALINE_GATED_TOOLS; do
    installed=$(command -v "$tool") || exit 1
    printf "#!/bin/sh\nread line < \"\$TESSALINE_TOOL_GATE\"\nexec %s \"\$@\"\n" "$installed" > "/opt/homebrew/bin/$tool"
    chmod +x "/opt/homebrew/bin/$tool"
  done
  exec "$0" "$@"' "$(dirname "$0")/record_exit.sh" "$@"
