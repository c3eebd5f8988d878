#!/usr/bin/env bash
# The scan benchmark: a tree of 100,000 files in nested folders with a mix of extensions and
# sizes, a trojan database at full capacity (501 trojans, 501 fingerprints and 501 cleaning
# instructions each), and a quiet command-line scan of the tree. Prints files per second and
# peak memory, beside a baseline that only walks the tree twice and hashes the heads of the
# files the filter accepts.
#
#   bench/scan_benchmark.sh [BUILD_DIR] [FILES]      (defaults: build, 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
files=${2:-100000}
[ -x "$build/velmora" ] && [ -x "$build/velmora-db" ] && [ -x "$build/scan_baseline" ] || {
    echo "build first: cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build $build" >&2
    exit 1
}
work=$(mktemp -d)
# VELMORA_BENCH_KEEP=1 keeps the tree and the prefix for a closer look.
[ -n "${VELMORA_BENCH_KEEP:-}" ] && echo "work folder: $work" || trap 'rm -rf "$work"' EXIT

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

with open(os.path.join(work, 'bench.vdbsrc'), 'w') as src:
    src.write('[database]\ncase-sensitive = no\n\n[fields]\n')
    for name in ['created', 'modified', 'version', 'name', 'description', 'fingerprints', 'cleaners', 'exceptions']:
        src.write('%s = string\n' % name)
    src.write('\n[item 00000000]\nversion = bench\ncreated = 2024-01-01\nmodified = 2024-01-01\n')
    for t in range(501):
        src.write('\n[item T%04d]\nname = Bench.Trojan.%d\ndescription = -\n' % (t + 1, t))
        for f in range(501):
            fp = planted[t] if t < len(planted) and f == 500 else hashlib.md5(b'%d/%d' % (t, f)).hexdigest()
            src.write('fingerprints = %s\n' % fp)
        for c in range(501):
            src.write('cleaners = 2,x,HKLM\\Software\\Bench\\Key%d\n' % c)
        src.write('exceptions = excluded%d.exe\n' % t)
print('tree: %d files in %d folders, %d planted trojans' % (made, folder_id, len(planted)))
PY

prefix="$work/prefix"
mkdir -p "$prefix"
mkdir -p "$work/empty"
VELMORA_PREFIX="$prefix" "$build/velmora" -x "$work/empty" >/dev/null   # creates the prefix
"$build/velmora-db" compile "$work/bench.vdbsrc" "$prefix/drive_c/Program Files/Velmora/velmora.vdb" --compress
ln -s "$work/tree" "$prefix/dosdevices/d:"
sync

measure() {  # label, command...
    local label=$1; shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>&1 || true
    # time puts a line of its own before the figures when the command exits non-zero (as a
    # scan that finds trojans does).
    read -r secs kib < <(tail -n 1 "$work/time")
    printf '%-28s %8.2f s  %10.0f files/s  peak %6.1f MiB\n' "$label" "$secs" \
        "$(python3 -c "print($files / max($secs, 0.001))")" "$(python3 -c "print($kib / 1024)")"
}
# A first walk warms the page cache for both runs alike.
"$build/scan_baseline" "$work/tree" >/dev/null
measure "baseline (walk twice, hash)" "$build/scan_baseline" "$work/tree"
measure "velmora -x (quiet scan)" "$build/velmora" --prefix "$prefix" -x "$work/tree"
grep -c "Constructing Cleaner Record" "$work/out" | sed 's/^/trojans reported: /'
