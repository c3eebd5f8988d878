#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the options dialog, the ignore-list editors and the trojan list, then of every
# window as it opens, at the default font (OUTDIR/default) and at 144 DPI (OUTDIR/dpi144),
# in English and in German (OUTDIR/de-dpi...),
# drawn on a virtual X display: scripts/dialog-shots.sh OUTDIR [BUILDDIR]
set -euo pipefail
out="${1:?usage: scripts/dialog-shots.sh OUTDIR [BUILDDIR]}"
build="${2:-build-test}"
cd "$(dirname "$0")/.."
command -v xvfb-run >/dev/null || { echo "velmora: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
cmake --build "$build" --target velmora_dialog_shots velmora_gui_tests
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
    "$build/tests/velmora_dialog_shots" "$out"
# English in OUTDIR/dpiDPI, German in OUTDIR/de-dpiDPI.
for lang in en de; do
    for dpi in default 144; do
        dir="$out/dpi$dpi"
        [ "$lang" = en ] || dir="$out/$lang-dpi$dpi"
        mkdir -p "$dir"
        fontdpi=()
        [ "$dpi" = default ] || fontdpi=(QT_ENABLE_HIGHDPI_SCALING=0 "QT_FONT_DPI=$dpi")
        env "${fontdpi[@]}" LANGUAGE="$lang" LC_ALL=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 \
            QT_QPA_PLATFORM=xcb VELMORA_SHOTS_DIR="$dir" xvfb-run -a -s "-screen 0 1280x1024x24" \
            "$build/tests/velmora_gui_tests" --gtest_filter='EveryWindowShots.*:ScreenshotTest.*'
    done
done
