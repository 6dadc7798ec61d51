#!/usr/bin/env bash
# Runs a Windows program under wine, in the prefix the test command made for this run
# (WINEPREFIX), with no display and no messages of wine's own.
set -euo pipefail
: "${WINEPREFIX:?the test command sets WINEPREFIX to the prefix it made}"
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
exec "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$@"
