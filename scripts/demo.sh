#!/usr/bin/env bash
# The bundled demo: builds demo.upd from examples/demo/old and examples/demo/new, applies it
# without windows to a scratch copy of the old version, and prints the change log.
#     scripts/demo.sh BIN_DIR        (BIN_DIR: a build folder such as build/release)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bin="${1:?usage: scripts/demo.sh BIN_DIR}"
cli="$bin/cli/update-cli"
upd="$bin/demo.upd"

"$cli" build examples/demo/old examples/demo/new "$upd" \
    --old-version "Demo Tool 1.0" --new-version "Demo Tool 2.0"
echo

scratch="$(mktemp -d "${TMPDIR:-/tmp}/update-demo-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
cp -R examples/demo/old/. "$scratch/"

if "$cli" --help | grep -q '^  apply '; then
    echo "Applying $upd to a copy of the old version in $scratch:"
    "$cli" apply --target "$scratch" "$upd"
    if diff -r "$scratch" examples/demo/new >/dev/null; then
        echo "The copy now equals examples/demo/new."
    else
        echo "The copy differs from examples/demo/new:" >&2
        diff -r "$scratch" examples/demo/new >&2 || true
        exit 1
    fi
else
    echo "This build has no 'apply' command yet; applying $upd would:"
    "$cli" info "$upd"
fi
