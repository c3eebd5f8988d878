#!/usr/bin/env bash
# Pictures of the options dialog, the ignore-list editors and the trojan list, drawn on a
# virtual X display: scripts/dialog-shots.sh OUTDIR [BUILDDIR]
set -euo pipefail
out="${1:?usage: scripts/dialog-shots.sh OUTDIR [BUILDDIR]}"
build="${2:-build-test}"
cd "$(dirname "$0")/.."
command -v xvfb-run >/dev/null || { echo "velmora: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
cmake --build "$build" --target velmora_dialog_shots
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
    "$build/tests/velmora_dialog_shots" "$out"
