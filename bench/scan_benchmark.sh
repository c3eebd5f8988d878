#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The scan benchmark: a tree of 100,000 files in nested folders with a mix of extensions and
# sizes, a trojan database at full capacity (501 trojans, 501 fingerprints and 501 cleaning
# instructions each), and scans of the tree. Prints, each as wall time, files per second and
# peak memory:
#  - the limits of the machine for the same work: a baseline that only walks the tree twice
#    and hashes the heads of the files the filter accepts on one thread; the same with two
#    threads hashing, unordered (warm cache); and with 32 reads in flight (cold cache);
#  - the database load (a quiet scan of an empty folder);
#  - quiet scans: with fingerprints made on the walk's own thread, and with the fingerprint
#    workers on a warm and on a cold cache;
#  - the windowed scan of the same tree (velmora-gui under Xvfb, until its dialog says the
#    scan is complete);
#  - how the scans compare with what they are held against: warm with the two-thread limit,
#    cold with the in-flight limit, windowed with quiet.
# A cold cache means the page cache dropped before each run, which needs root; otherwise
# the cold lines say they cannot be measured.
#
#   bench/scan_benchmark.sh [BUILD_DIR] [FILES]      (defaults: build, 100000)
set -euo pipefail
source "$(dirname "$0")/benchsetup.sh"
build=${1:-build}
files=${2:-100000}
require_built "$build" velmora velmora-db scan_baseline
work=$(mktemp -d)
# VELMORA_BENCH_KEEP=1 keeps the tree and the prefix for a closer look.
# VELMORA_BENCH_WORK=FOLDER reuses (or makes) the tree of an earlier run kept there.
if [ -n "${VELMORA_BENCH_WORK:-}" ]; then
    work=$VELMORA_BENCH_WORK
    mkdir -p "$work"
fi
[ -n "${VELMORA_BENCH_KEEP:-}${VELMORA_BENCH_WORK:-}" ] && echo "work folder: $work" ||
    trap 'rm -rf "$work"' EXIT

if [ "$(cat "$work/tree.made" 2>/dev/null)" != "$files" ]; then
rm -rf "$work/tree" "$work/tree.made"
python3 - "$work" "$files" <<'PY'
import hashlib, os, random, sys
work, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(1999)
exts = ['.exe', '.dll', '.sys', '.txt', '.jpg', '.html', '.doc', '.ini', '', '.dat', '.bat', '.png']
sizes = [0, 100, 2000, 9000, 10240, 30000, 120000]

def fingerprint(data):
    head = data[:10240].replace(b'\0', b'.') + b'.'
    return hashlib.md5(head).hexdigest()

tree = os.path.join(work, 'tree')
planted = []
made = 0
folder_id = 0
while made < count:
    depth = rng.randint(1, 8)
    folder = os.path.join(tree, *['d%d' % rng.randint(0, 9) for _ in range(depth)], 'f%d' % folder_id)
    folder_id += 1
    os.makedirs(folder, exist_ok=True)
    for _ in range(min(50, count - made)):
        size = rng.choice(sizes)
        data = (b'MZ' if rng.random() < 0.3 else b'') + rng.randbytes(max(0, size - 2))
        ext = rng.choice(exts)
        if made % 5000 == 0:
            data = b'MZ trojan number %d' % len(planted)
            planted.append(fingerprint(data))
            ext = '.exe'
        with open(os.path.join(folder, 'file%d%s' % (made, ext)), 'wb') as f:
            f.write(data)
        made += 1

print('tree: %d files in %d folders, %d planted trojans' % (made, folder_id, len(planted)))
PY
echo "$files" >"$work/tree.made"
fi

# The database: 20 of the planted trojans whatever the tree's size, so that a bigger tree
# changes only the walk (each trojan found brings its 501 cleaning instructions into the
# clean list).
write_database_source "$work/bench.vdbsrc" bench 2024-01-01 20

prefix="$work/prefix"
rm -rf "$prefix"
mkdir -p "$prefix"
mkdir -p "$work/empty"
VELMORA_PREFIX="$prefix" "$build/velmora" -x "$work/empty" >/dev/null   # creates the prefix
"$build/velmora-db" compile "$work/bench.vdbsrc" "$prefix/drive_c/Program Files/Velmora/velmora.vdb" --compress
ln -s "$work/tree" "$prefix/dosdevices/d:"
sync

# The most fingerprint workers a scan may use: a value of the user's options, which the
# benchmark sets in the prefix's registry file.
workers() { set_option "$prefix/user.reg" fingerprintworkers "$1"; }

# Each line is the median wall time of VELMORA_BENCH_RUNS runs (default 3) and the highest
# peak among them: one run on a shared machine is too noisy to compare. A limit and the scan
# held against it run in turns, so that both meet the machine as it is at the time (its speed
# drifts over minutes); their ratio, printed at the end, is the median of those pairs.
runs=${VELMORA_BENCH_RUNS:-3}
# Dropping the page cache needs root; a container may refuse it even then.
cold=
if [ "$(id -u)" -eq 0 ] && sync && echo 3 2>/dev/null >/proc/sys/vm/drop_caches; then cold=1; fi
drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }
windowed=
if command -v xvfb-run >/dev/null && [ -x "$build/velmora-gui" ]; then windowed=1; fi

# The windowed scan: velmora-gui ticks drive D: (the tree) and runs its Scan command, timed
# from the log's "Beginning Scan" to its "Scan Complete" (a window's start-up is no part of
# the scan, and the window stays open afterwards). Its quiet twin runs the same command
# without windows, timed the same way.
log="$prefix/drive_c/Program Files/Velmora/logfile.txt"
cat >"$work/span.py" <<'PY'
import os, signal, subprocess, sys, time
log, close, command = sys.argv[1], sys.argv[2] == 'close', sys.argv[3:]
open(log, 'w').close()
child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
seen, began, ended = b'', None, None
with open(log, 'rb') as f:
    while ended is None and child.poll() is None:
        seen = (seen + f.read())[-4096:]
        now = time.monotonic()
        if began is None and b'Beginning Scan' in seen:
            began = now
        if began is not None and b'Scan Complete' in seen:
            ended = now
        time.sleep(0.005)
if close and child.poll() is None:
    child.send_signal(signal.SIGTERM)
_, _, usage = os.wait4(child.pid, 0)
if began is None or ended is None:
    sys.exit('the scan did not run to its end')
print('%.3f %d' % (ended - began, usage.ru_maxrss))
PY

# One run of a figure, its wall time and peak appended to $work/times.KEY and its output
# kept in $work/out.KEY.
timed() {  # key, [--cold], command...
    local key=$1; shift
    if [ "$1" = --cold ]; then shift; drop_caches; fi
    # A scan that finds trojans ends with status 1; the timing line is the file's last.
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out.$key" 2>&1 || true
    tail -n 1 "$work/time" >>"$work/times.$key"
}
quiet_span() { python3 "$work/span.py" "$log" wait "$build/velmora" --prefix "$prefix" -x --drives D >>"$work/times.$1"; }
windowed_span() {
    xvfb-run -a -s "-screen 0 1024x768x24" python3 "$work/span.py" "$log" close \
        "$build/velmora-gui" --prefix "$prefix" --drives D >>"$work/times.$1"
}
measure() {  # key, command...: every run in a row
    local key=$1; shift
    : >"$work/times.$key"
    for ((run = 0; run < runs; ++run)); do "$@"; done
}
in_turns() {  # key of the first, key of the second, then: first command ... -- second command ...
    local first=$1 second=$2 one=() other=()
    shift 2
    while [ "$1" != -- ]; do one+=("$1"); shift; done
    shift
    other=("$@")
    : >"$work/times.$first"
    : >"$work/times.$second"
    for ((run = 0; run < runs; ++run)); do "${one[@]}"; "${other[@]}"; done
}
line() {  # key, label
    [ -s "$work/times.$1" ] || return 0
    python3 - "$2" "$files" "$work/times.$1" <<'PY'
import statistics, sys
label, files, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rows = [line.split() for line in open(path) if line.strip()]
secs = statistics.median(float(r[0]) for r in rows)
peak = max(int(r[1]) for r in rows) / 1024
print('%-34s %6.2f s  %9.0f files/s  peak %6.1f MiB' % (label, secs, files / max(secs, 0.001), peak))
PY
    case $1 in
        one | warm | cold)
            echo "    trojans reported: $(grep -c "Constructing Cleaner Record" "$work/out.$1" || true)" ;;
    esac
}
not_measured() { printf '%-34s not measured: %s\n' "$1" "$2"; }
ratio() {  # label, key of the measure, key of the limit
    [ -s "$work/times.$2" ] && [ -s "$work/times.$3" ] || return 0
    python3 - "$1" "$work/times.$2" "$work/times.$3" <<'PY'
import statistics, sys
label, measured, limit = sys.argv[1], sys.argv[2], sys.argv[3]
secs = lambda path: [float(line.split()[0]) for line in open(path) if line.strip()]
pairs = [m / max(l, 0.001) for m, l in zip(secs(measured), secs(limit))]
print('%-34s %6.2f x  (median of %d pairs run in turns)' % (label, statistics.median(pairs), len(pairs)))
PY
}

# A first walk warms the page cache for every run alike.
"$build/scan_baseline" "$work/tree" >/dev/null
measure base timed base "$build/scan_baseline" "$work/tree"
measure load timed load "$build/velmora" --prefix "$prefix" -x "$work/empty"
workers 1
measure one timed one "$build/velmora" --prefix "$prefix" -x "$work/tree"
workers 64
"$build/scan_baseline" "$work/tree" >/dev/null
in_turns limit2 warm timed limit2 "$build/scan_baseline" --threads 2 "$work/tree" -- \
    timed warm "$build/velmora" --prefix "$prefix" -x "$work/tree"
if [ -n "$cold" ]; then
    in_turns inflight cold timed inflight --cold "$build/scan_baseline" --threads 32 "$work/tree" -- \
        timed cold --cold "$build/velmora" --prefix "$prefix" -x "$work/tree"
fi
"$build/scan_baseline" "$work/tree" >/dev/null
if [ -n "$windowed" ]; then
    in_turns quiet window quiet_span quiet -- windowed_span window
else
    measure quiet quiet_span quiet
fi

line base "baseline (walk twice, hash)"
line limit2 "two-thread limit (warm)"
[ -n "$cold" ] && line inflight "in-flight limit (cold, 32 reads)" ||
    not_measured "in-flight limit (cold, 32 reads)" "cannot drop the page cache (needs root)"
line load "database load (empty folder)"
line one "velmora -x, one thread"
line warm "velmora -x, warm ($(nproc) cpus)"
[ -n "$cold" ] && line cold "velmora -x, cold" ||
    not_measured "velmora -x, cold" "cannot drop the page cache (needs root)"
line quiet "velmora -x --drives D (quiet)"
[ -n "$windowed" ] && line window "velmora-gui --drives D (windowed)" ||
    not_measured "velmora-gui --drives D (windowed)" "needs xvfb-run and velmora-gui"
ratio "warm / two-thread limit" warm limit2
ratio "cold / in-flight limit" cold inflight
ratio "windowed / quiet" window quiet
