#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The update benchmark: a trojan database at full capacity (501 trojans, 501 fingerprints and
# 501 cleaning instructions each), signed with minisign and served by a local web server
# (tests/update/mirror_server.py); then velmora-update brings a prefix holding the shipped
# database up to it, and a second run finds nothing new. Prints the wall time and peak
# memory of each (the median and the highest of VELMORA_BENCH_RUNS runs, default 3).
#
#   bench/update_benchmark.sh [BUILD_DIR]      (default: build)
set -euo pipefail
source "$(dirname "$0")/benchsetup.sh"
build=${1:-build}
require_built "$build" velmora-update velmora-db data/velmora.vdb
command -v minisign >/dev/null || { echo "minisign is missing (scripts/install-deps.sh)" >&2; exit 1; }
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

write_database_source "$work/full.vdbsrc" 9.0 2026-01-01 0
"$build/velmora-db" compile "$work/full.vdbsrc" "$work/full.vdb" --compress >/dev/null
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
mkdir -p "$work/keys"
cp "$work/key.pub" "$work/keys/"
"$build/velmora-db" publish "$work/full.vdb" "$work/mirror" --key "$work/key.sec" >/dev/null
echo "database: $(stat -c %s "$work/mirror/velmora.vdb") bytes, full capacity"

python3 tests/update/mirror_server.py --root "$work/mirror" --log "$work/server.log" \
    --port-file "$work/port" >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.1; done
mirror="http://127.0.0.1:$(cat "$work/port")/"

prefix="$work/prefix"
fresh() {
    rm -rf "$prefix"
    VELMORA_PREFIX="$prefix" "$build/velmora-update" --check >/dev/null 2>&1 || true  # lays it out
    cp "$build/data/velmora.vdb" "$prefix/drive_c/Program Files/Velmora/velmora.vdb"
    set_option "$prefix/user.reg" updatemirrors "$mirror"
}

runs=${VELMORA_BENCH_RUNS:-3}
export VELMORA_TRUSTED_KEYS="$work/keys" http_proxy= https_proxy=
measure() {  # label, prepare, command...
    local label=$1 prepare=$2; shift 2
    : >"$work/times"
    for ((run = 0; run < runs; ++run)); do
        $prepare
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>&1 ||
            { cat "$work/out" >&2; exit 1; }
        tail -n 1 "$work/time" >>"$work/times"
    done
    python3 - "$label" "$work/times" <<'PY'
import statistics, sys
label, path = sys.argv[1], sys.argv[2]
rows = [line.split() for line in open(path) if line.strip()]
print('%-36s %6.2f s  peak %6.1f MiB' % (label, statistics.median(float(r[0]) for r in rows),
                                        max(int(r[1]) for r in rows) / 1024))
PY
}
measure "update to the full database" fresh "$build/velmora-update" --prefix "$prefix" --silent
measure "check that finds nothing new" true "$build/velmora-update" --prefix "$prefix" --silent
