# SPDX-License-Identifier: GPL-3.0-or-later
# What the benchmark scripts share, sourced by each: the check that the programs are built,
# the trojan database at full capacity they load, and the options they set in a prefix.
# Sourcing it moves to the repository's root.

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# require_built BUILD_DIR NAME...: each program (a name with a dot: each file) must be in the
# build folder, else the script says how to build them and ends.
require_built() {
    local build=$1 name ok
    shift
    for name in "$@"; do
        case $name in
            *.*) [ -f "$build/$name" ] && ok=1 || ok= ;;
            *) [ -x "$build/$name" ] && ok=1 || ok= ;;
        esac
        [ -n "$ok" ] || {
            echo "build first: cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build $build" >&2
            exit 1
        }
    done
}

# write_database_source FILE VERSION DATE PLANTED: the source of a database at full capacity
# (501 trojans, 501 fingerprints and 501 cleaning instructions each). The last fingerprint of
# each of the first PLANTED trojans is that of a file holding "MZ trojan number N" (N from
# 0), so that a benchmark can plant it; every other fingerprint matches nothing.
write_database_source() {
    python3 - "$@" <<'PY'
import hashlib, sys
path, version, date, planted = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def fingerprint(data):
    head = data[:10240].replace(b'\0', b'.') + b'.'
    return hashlib.md5(head).hexdigest()

with open(path, 'w') as src:
    src.write('[database]\ncase-sensitive = no\n\n[fields]\n')
    for name in ['created', 'modified', 'version', 'name', 'description', 'fingerprints', 'cleaners', 'exceptions']:
        src.write('%s = string\n' % name)
    src.write('\n[item 00000000]\nversion = %s\ncreated = %s\nmodified = %s\n' % (version, date, date))
    for t in range(501):
        src.write('\n[item T%04d]\nname = Bench.Trojan.%d\ndescription = -\n' % (t + 1, t))
        for f in range(501):
            fp = (fingerprint(b'MZ trojan number %d' % t) if t < planted and f == 500
                  else hashlib.md5(b'%d/%d' % (t, f)).hexdigest())
            src.write('fingerprints = %s\n' % fp)
        for c in range(501):
            src.write('cleaners = 2,x,HKLM\\Software\\Bench\\Key%d\n' % c)
        src.write('exceptions = excluded%d.exe\n' % t)
PY
}

# set_option USER_REG NAME VALUE: a value of the user's options in a prefix's user.reg, in
# place of any earlier one.
set_option() {
    python3 - "$@" <<'PY'
import re, sys
path, name, value = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(path, encoding='utf-8').read()
text = re.sub(r'\n"%s"="[^"]*"' % re.escape(name), '', text)
header = '[Software\\\\Kestrova Development\\\\Velmora\\\\Options]'
at = text.index(header)
end = text.index('\n', at) + 1
if text.startswith('#time=', end):
    end = text.index('\n', end) + 1
text = text[:end] + '"%s"="%s"\n' % (name, value) + text[end:]
open(path, 'w', encoding='utf-8').write(text)
PY
}
