#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The guard's cost, with a trojan database at full capacity (501 trojans, 501 fingerprints
# and 501 cleaning instructions each):
#  - idle: the guard's context switches over 10 s of nothing happening (no polling: 0), and
#    its peak memory beside that of a quiet velmora run loading the same database;
#  - a burst of 10,000 files written into a watched folder, 10 of them trojans: files per
#    second, the time from each file's close to the guard's verdict (median, 99th
#    percentile), and the trojans reported;
#  - system mode (root, needs a tmpfs mount): a workload that opens every file of a tree of
#    100,000 files twice, with and without the guard on the tree's mount, and the ratio.
#
#   bench/guard_benchmark.sh [BUILD_DIR] [TREE_FILES]      (defaults: build, 100000)
set -euo pipefail
source "$(dirname "$0")/benchsetup.sh"
build=${1:-build}
treefiles=${2:-100000}
require_built "$build" velmora velmora-db velmora-guard guard_burst
work=$(mktemp -d)
guard=
cleanup() {
    [ -n "$guard" ] && kill "$guard" 2>/dev/null || true
    mountpoint -q "$work/mnt" 2>/dev/null && umount "$work/mnt"
    rm -rf "$work"
}
trap cleanup EXIT

write_database_source "$work/bench.vdbsrc" bench 2024-01-01 501
prefix=$work/prefix
mkdir -p "$prefix" "$work/empty" "$work/burst" "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config DBUS_SESSION_BUS_ADDRESS=
VELMORA_PREFIX="$prefix" "$build/velmora" -x "$work/empty" >/dev/null
"$build/velmora-db" compile "$work/bench.vdbsrc" "$prefix/drive_c/Program Files/Velmora/velmora.vdb" --compress
# Only the burst's folder is watched.
set_option "$prefix/user.reg" guardfolders "$work/burst"
log="$prefix/drive_c/Program Files/Velmora/logfile.txt"

switches() {  # every thread's context switches so far
    cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'
}
hwm() { awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' /proc/"$1"/status; }
started() {
    for _ in $(seq 300); do grep -q "Guard: started" "$log" 2>/dev/null && return 0; sleep 0.1; done
    echo "the guard did not start" >&2
    exit 1
}

/usr/bin/time -f "%M" -o "$work/velmora.mem" "$build/velmora" --prefix "$prefix" -x "$work/empty" >/dev/null
echo "velmora -x (database load only): peak $(awk '{ printf "%.1f", $1 / 1024 }' "$work/velmora.mem") MiB"

: >"$log"
"$build/velmora-guard" --prefix "$prefix" >/dev/null 2>&1 &
guard=$!
started
sleep 2
before=$(switches "$guard")
sleep 10
after=$(switches "$guard")
echo "guard idle: $((after - before)) context switches in 10 s, peak $(hwm "$guard") MiB"

mkdir -p "$work/burst/single"
"$build/guard_burst" "$work/burst/single" 200 0 - 20 || echo "some verdicts missing"
"$build/guard_burst" "$work/burst" 10000 1000 "MZ trojan number 7" || echo "some verdicts missing"
sleep 1
echo "    trojans reported: $(grep -c "Guard: Bench.Trojan.7 found in" "$log" || true) of 10;" \
    "guard peak $(hwm "$guard") MiB"
kill "$guard"
wait "$guard" || true
guard=

if [ "$(id -u)" -ne 0 ]; then
    echo "system mode: not measured (needs root)"
    exit 0
fi
mkdir -p "$work/mnt"
if ! mount -t tmpfs -o size=1g velmora-bench "$work/mnt" 2>/dev/null; then
    echo "system mode: not measured (cannot mount a tmpfs)"
    exit 0
fi
python3 - "$work/mnt" "$treefiles" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
for i in range(count):
    folder = os.path.join(root, 'd%d' % (i % 100), 'e%d' % (i // 100 % 10))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'f%d.exe' % i), 'wb') as f:
        f.write(b'MZ' + rng.randbytes(rng.choice([100, 2000, 9000])))
PY
cat >"$work/opentwice.py" <<'PY'
import os, sys, time
files = [os.path.join(d, f) for d, _, fs in os.walk(sys.argv[1]) for f in fs]
passes = []
for _ in range(2):
    start = time.monotonic()
    for path in files:
        os.close(os.open(path, os.O_RDONLY))
    passes.append(time.monotonic() - start)
print('%.3f %.3f %.3f' % (sum(passes), passes[0], passes[1]))
PY
read -r without without1 without2 < <(python3 "$work/opentwice.py" "$work/mnt")
: >"$log"
"$build/velmora-guard" --prefix "$prefix" --system "$work/mnt" >/dev/null 2>&1 &
guard=$!
started
read -r with with1 with2 < <(python3 "$work/opentwice.py" "$work/mnt")
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
echo "system mode: $treefiles files opened twice in ${without} s without the guard, ${with} s" \
    "with it: ratio $(ratio "$with" "$without"); first opens ${without1} s / ${with1} s" \
    "($(ratio "$with1" "$without1")), cached ${without2} s / ${with2} s ($(ratio "$with2" "$without2"));" \
    "guard peak $(hwm "$guard") MiB"
