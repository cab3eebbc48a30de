#!/bin/sh
# Stands in for the updater beside the test program, where the main window starts it from: each
# start adds a line "<arguments>|<working folder>" to the file that KESTRUM_TEST_UPDATER_RECORD
# names, and does nothing else.
[ -n "$KESTRUM_TEST_UPDATER_RECORD" ] || exit 0
printf '%s|%s\n' "$*" "$(pwd)" >>"$KESTRUM_TEST_UPDATER_RECORD"
