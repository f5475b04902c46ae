#!/bin/sh
# Starts the automation build for WebKitWebDriver and records how it ended,
# which a test cannot see of a process that the driver started.
"$TESSALINE_STUDIO_AUTOMATION" "$@"
echo "$?" > "$TESSALINE_EXIT_FILE.tmp"
mv "$TESSALINE_EXIT_FILE.tmp" "$TESSALINE_EXIT_FILE"
