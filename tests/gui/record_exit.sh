#!/bin/sh
# Starts the automation build for WebKitWebDriver and records how it ended,
# which a test cannot see of a process that the driver started.
# With TESSALINE_CLOSE_STDERR set, the program starts with standard error
# closed (2>&-).
if [ -n "$TESSALINE_CLOSE_STDERR" ]; then
  "$TESSALINE_STUDIO_AUTOMATION" "$@" 2>&-
else
  "$TESSALINE_STUDIO_AUTOMATION" "$@"
fi
echo "$?" > "$TESSALINE_EXIT_FILE.tmp"
mv "$TESSALINE_EXIT_FILE.tmp" "$TESSALINE_EXIT_FILE"
