#!/usr/bin/env bash
# Installs what is missing, builds, and opens the main window. Without a display, or as
# "./run.sh demo", it applies the bundled demo update headlessly and prints the change log.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/install-deps.sh
scripts/build.sh release >/dev/null
bin=build/release

if [ "${1:-}" != "demo" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/app/update" ]; then
    exec "$bin/app/update" "$@"
fi
if [ "${1:-}" != "demo" ]; then
    echo "No display: running the headless demo instead of the main window."
fi
if [ -x scripts/demo.sh ]; then
    exec scripts/demo.sh "$bin"
fi
"$bin/cli/update-cli" --help
