#!/usr/bin/env bash
# Installs what is missing, builds, and opens the main window. Without a display, or as
# "./run.sh demo", it applies the bundled demo update headlessly and prints the change log.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/install-deps.sh
scripts/build.sh release >/dev/null
bin=build/release

if [ "${1:-}" != "demo" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/app/update" ]; then
    if [ $# -eq 0 ] && [ -d examples/demo/old ]; then
        # The main window opens in a fresh copy of the demo's old version; Browse... starts in
        # the program's folder, where demo.upd lies.
        demo="$PWD/$bin/demo"
        rm -rf "$demo" && mkdir -p "$demo" && cp -R examples/demo/old "$demo/old"
        "$bin/cli/update-cli" build examples/demo/old examples/demo/new "$bin/app/demo.upd" \
            --old-version "Demo Tool 1.0" --new-version "Demo Tool 2.0" >/dev/null
        cd "$demo"
        exec "$OLDPWD/$bin/app/update"
    fi
    exec "$bin/app/update" "$@"
fi
if [ "${1:-}" != "demo" ]; then
    echo "No display: running the headless demo instead of the main window."
fi
if [ -x scripts/demo.sh ]; then
    exec scripts/demo.sh "$bin"
fi
"$bin/cli/update-cli" --help
