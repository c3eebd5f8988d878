#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary folder with cmake --install and runs the installed
# program there, as a person would after installing: no build tree, no environment variable
# pointing at the data. Checks the desktop files with the desktop's own validators when
# they are installed.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dest=$work/root/usr
cmake --install "$build" --prefix "$dest" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

for f in bin/velmora bin/velmora-gui bin/velmora-db bin/velmora-update bin/velmora-guard \
    share/velmora/velmora.vdb \
    share/velmora/trusted-keys share/man/man1/velmora-update.1.gz \
    lib/systemd/user/velmora-update.service lib/systemd/user/velmora-update.timer \
    share/applications/dev.kestrova.Velmora.desktop \
    share/metainfo/dev.kestrova.Velmora.metainfo.xml \
    share/icons/hicolor/scalable/apps/velmora.svg \
    share/icons/hicolor/16x16/apps/velmora.png share/icons/hicolor/256x256/apps/velmora.png \
    share/man/man1/velmora.1.gz share/man/man1/velmora-db.1.gz share/man/man1/velmora-gui.1.gz \
    share/man/man1/velmora-guard.1.gz \
    share/doc/velmora/copyright share/doc/velmora/changelog.gz \
    share/doc/velmora-gui/copyright share/doc/velmora-gui/changelog.gz \
    lib/systemd/user/velmora-scan.service lib/systemd/user/velmora-scan.timer \
    lib/systemd/user/velmora-guard.service; do
    [ -e "$dest/$f" ] || fail "not installed: $f"
done
# Nothing of the tests or the benchmarks goes with the program.
extra=$(cd "$dest" && find . -type f | grep -Ei 'test|bench' || true)
[ -z "$extra" ] || fail "installed: $extra"

# The installed program, on a prefix it makes itself under a fresh home.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
unset VELMORA_PREFIX VELMORA_DB_PASSWORD
mkdir -p "$HOME/Downloads"
printf '%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' \
    >"$HOME/Downloads/test.com"
status=0
(cd "$work" && "$dest/bin/velmora" -x "$HOME/Downloads") >"$work/run.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$work/run.log"; fail "velmora -x ended with $status, not 1"; }
grep -q "Constructing Cleaner Record for Anti-Virus-Test-File" "$work/run.log" ||
    { cat "$work/run.log"; fail "the test file was not found"; }
cmp -s "$dest/share/velmora/velmora.vdb" \
    "$XDG_DATA_HOME/velmora/prefix/drive_c/Program Files/Velmora/velmora.vdb" ||
    fail "the prefix did not get the installed database"

# The data is found through where the program is, not through the build tree: without
# the installed database a new prefix gets none and the run says so.
mv "$dest/share/velmora/velmora.vdb" "$work/"
status=0
"$dest/bin/velmora" -x --prefix "$work/other" "$HOME/Downloads" >"$work/run2.log" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q "Unable to load the trojan database!" "$work/run2.log" ||
    { cat "$work/run2.log"; fail "a missing installed database gave status $status"; }
mv "$work/velmora.vdb" "$dest/share/velmora/"

"$dest/bin/velmora-db" --version | grep -q "BUILD" || fail "velmora-db --version"
# The manual pages and the units are checked always: scripts/install-deps.sh installs the
# tools (man-db, systemd), and a check left out would pass unseen.
command -v man >/dev/null || fail "man is missing (package man-db): the manual pages are not checked"
for page in velmora velmora-db velmora-gui velmora-update velmora-guard; do
    out=$(MANWIDTH=80 man --warnings -l "$dest/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man $page: $out"
done

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$dest/share/applications/dev.kestrova.Velmora.desktop" ||
        fail "desktop-file-validate"
else
    echo "desktop-file-validate is not installed: not checked"
fi
if command -v appstreamcli >/dev/null; then
    # The metainfo file, and that the desktop entry and the icon it names are there.
    appstreamcli validate-tree --no-net "$work/root" || fail "appstreamcli validate-tree"
else
    echo "appstreamcli is not installed: not checked"
fi
command -v systemd-analyze >/dev/null ||
    fail "systemd-analyze is missing (package systemd): the units are not checked"
grep -qx "ExecStart=$dest/bin/velmora -x --drives \${VELMORA_SCAN_DRIVES}" \
    "$dest/lib/systemd/user/velmora-scan.service" || fail "the service runs another program"
grep -qx "ExecStart=$dest/bin/velmora-guard" "$dest/lib/systemd/user/velmora-guard.service" ||
    fail "the guard's service runs another program"
systemd-analyze verify --man=no "$dest/lib/systemd/user/velmora-scan.service" \
    "$dest/lib/systemd/user/velmora-scan.timer" "$dest/lib/systemd/user/velmora-update.service" \
    "$dest/lib/systemd/user/velmora-update.timer" \
    "$dest/lib/systemd/user/velmora-guard.service" || fail "systemd-analyze verify"

# The command line alone, as the velmora package installs it: it scans without Qt, and a
# run that needs windows says what is missing instead of failing somewhere else.
cli=$work/cli/usr
cmake --install "$build" --prefix "$cli" --component cli >"$work/install-cli.log" ||
    { cat "$work/install-cli.log"; fail "cmake --install --component cli"; }
for f in bin/velmora-gui share/applications/dev.kestrova.Velmora.desktop; do
    [ ! -e "$cli/$f" ] || fail "the command line alone installed $f"
done
if ldd "$cli/bin/velmora" | grep -qi 'libQt'; then fail "velmora links Qt"; fi
status=0
"$cli/bin/velmora" -x --prefix "$work/cli-prefix" "$HOME/Downloads" >"$work/run3.log" 2>&1 ||
    status=$?
[ "$status" -eq 1 ] || { cat "$work/run3.log"; fail "velmora -x alone ended with $status"; }
status=0
QT_QPA_PLATFORM=offscreen "$cli/bin/velmora" --prefix "$work/cli-prefix" >"$work/run4.log" 2>&1 ||
    status=$?
[ "$status" -eq 2 ] && grep -q "install velmora-gui" "$work/run4.log" ||
    { cat "$work/run4.log"; fail "windows without velmora-gui gave status $status"; }
echo "installed and ran from $dest"
