#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent writer and reader of trojan database files, for the tests.

  qdbgen.py make OUT [--password P] [--compress] [--big] [--interleave] [--case-sensitive]
      Writes a database with fields of every type and prints the JSON that `velmora-db dump`
      must give for it (C locale).
  qdbgen.py read DB [--password P]
      Reads a database and prints the same JSON as `velmora-db dump` (C locale).
  qdbgen.py compare A.json B.json
      Exit 0 when both files hold the same JSON value, else prints where they differ.

Standard library only. Written from the file format's description, sharing no code with the
component it checks.
"""

import hashlib
import json
import math
import struct
import sys
from datetime import datetime, timedelta

PIECE = 32768
BLOCK_MAX = 524288


# ---------------------------------------------------------------- cipher and password

def cipher_key(password):
    return hashlib.sha1(password).digest()


def check_value(password):
    k = cipher_key(password)
    cut = k.find(b"\0")
    return hashlib.sha1(k if cut < 0 else k[:cut]).digest()


def crypt(section, key):
    out = bytearray(section)
    size = min(max(len(out), 1024), BLOCK_MAX)
    start = 0
    for i in range(5):
        start ^= struct.unpack_from("<I", key, 4 * i)[0]
    for base in range(0, len(out), size):
        m = min(size, len(out) - base)
        s = start
        for w in range(m // 4):
            s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
            p = base + 4 * w
            struct.pack_into("<I", out, p, struct.unpack_from("<I", out, p)[0] ^ s)
        for b in range(m - m % 4, m):
            s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
            out[base + b] ^= s & 0xFF
    return bytes(out)


# ---------------------------------------------------------------- chunks

def encode_piece(piece, stored):
    """Literals and runs only; a run may use the full 4111 bytes a run can say."""
    if stored:
        return b"\x80" + piece
    out = bytearray(b"\x40")
    codes = []
    i = 0
    while i < len(piece):
        j = i
        while j < len(piece) and j - i < 4111 and piece[j] == piece[i]:
            j += 1
        if j - i >= 16:
            extra = j - i - 16
            codes.append((1, bytes([0, extra >> 8, extra & 0xFF, piece[i]])))
            i = j
        else:
            codes.append((0, piece[i:i + 1]))
            i += 1
    for g in range(0, len(codes), 16):
        group = codes[g:g + 16]
        word = 0
        for n, (bit, _) in enumerate(group):
            word |= bit << (15 - n)
        out += bytes([word >> 8, word & 0xFF])
        for _, body in group:
            out += body
    return bytes(out)


def encode(data):
    out = bytearray()
    for n, at in enumerate(range(0, len(data), PIECE)):
        chunk = encode_piece(data[at:at + PIECE], stored=(n % 2 == 1))
        out += struct.pack("<H", len(chunk)) + chunk
    return bytes(out)


def decode_chunk(chunk):
    if not chunk:
        return b""
    if chunk[0] == 0x80:
        if len(chunk) - 1 > PIECE:
            raise ValueError("piece too long")
        return chunk[1:]
    out = bytearray()
    if len(chunk) < 3:
        return b""
    control, bits, at = (chunk[1] << 8) | chunk[2], 16, 3
    while at < len(chunk):
        if bits == 0:
            if at + 2 > len(chunk):
                raise ValueError("control word cut")
            control, bits, at = (chunk[at] << 8) | chunk[at + 1], 16, at + 2
            if at >= len(chunk):
                break
        bit = control & 0x8000
        control, bits = (control << 1) & 0xFFFF, bits - 1
        if not bit:
            out.append(chunk[at])
            at += 1
            continue
        if at + 2 > len(chunk):
            raise ValueError("code cut")
        b0, b1 = chunk[at], chunk[at + 1]
        distance = b0 * 16 + (b1 >> 4)
        if distance == 0:
            if at + 4 > len(chunk):
                raise ValueError("run cut")
            out += bytes([chunk[at + 3]]) * (b1 * 256 + chunk[at + 2] + 16)
            at += 4
        else:
            if distance > len(out):
                raise ValueError("copy before start")
            for _ in range((b1 & 15) + 3):
                out.append(out[-distance])
            at += 2
        if len(out) > PIECE:
            raise ValueError("piece too long")
    return bytes(out)


def decode(stored):
    out, at = bytearray(), 0
    while at < len(stored):
        n = struct.unpack_from("<H", stored, at)[0]
        at += 2
        if at + n > len(stored):
            raise ValueError("chunk cut")
        out += decode_chunk(stored[at:at + n])
        at += n
    return bytes(out)


# ---------------------------------------------------------------- keys

def fold(key):
    return bytes(c + 32 if 65 <= c <= 90 else c for c in key)


def sort_key(key, case_sensitive):
    # With case, letters still sort alphabetically; case only breaks a tie, lower first.
    if not case_sensitive:
        return fold(key)
    return (fold(key), tuple(65 <= c <= 90 for c in key))


# ---------------------------------------------------------------- values

def extended(value):
    """A Python float as the 80-bit number of the same value."""
    if value == 0:
        return b"\0" * 8 + struct.pack("<H", 0x8000 if math.copysign(1, value) < 0 else 0)
    m, e = math.frexp(abs(value))
    mantissa = int(m * (1 << 64))
    sign = 0x8000 if value < 0 else 0
    return struct.pack("<QH", mantissa, (e - 1 + 16383) | sign)


def from_extended(raw):
    mantissa, se = struct.unpack("<QH", raw)
    exp = se & 0x7FFF
    if exp == 0x7FFF:
        v = math.inf if (mantissa << 1) & 0xFFFFFFFFFFFFFFFF == 0 else math.nan
    else:
        v = math.ldexp(mantissa, (exp or 1) - 16383 - 63)
    return -v if se & 0x8000 else v


def general(value):
    if math.isnan(value):
        return "NAN"
    if math.isinf(value):
        return "-INF" if value < 0 else "INF"
    if value == 0:
        return "0"
    text = "%.14e" % value
    mant, exp = text.split("e")
    exp = int(exp)
    digits = mant.replace("-", "").replace(".", "").rstrip("0") or "0"
    sign = "-" if value < 0 else ""
    if exp >= 15 or exp < -5:
        body = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        return "%s%sE%d" % (sign, body, exp)
    if exp < 0:
        return sign + "0." + "0" * (-exp - 1) + digits
    whole = exp + 1
    if len(digits) <= whole:
        return sign + digits + "0" * (whole - len(digits))
    return sign + digits[:whole] + "." + digits[whole:]


def c_date(days):
    """Format "c" in the C locale: %m/%d/%y, plus %H:%M:%S unless midnight."""
    whole = math.trunc(days)
    ms = round(abs(days - whole) * 86400000)
    if ms >= 86400000:
        ms -= 86400000
        whole += 1
    d = datetime(1899, 12, 30) + timedelta(days=whole)
    text = "%02d/%02d/%02d" % (d.month, d.day, d.year % 100)
    h, m, s = ms // 3600000, ms // 60000 % 60, ms // 1000 % 60
    if h or m or s:
        text += " %02d:%02d:%02d" % (h, m, s)
    return text


def as_text(code, value):
    """What the component shows for value bytes of a field of type code."""
    low = code & 0x7F
    if low not in (1, 3, 4, 5, 6, 7, 11, 12):
        return "N/A"
    if code != low:
        return {"error": "problem with fields"}
    if low == 1:
        return str(struct.unpack("<i", value)[0]) if len(value) == 4 else "0"
    if low == 3:
        return general(from_extended(value)) if len(value) == 10 else "0"
    if low == 4:
        return "TRUE" if len(value) == 1 and value[0] != 0 else "FALSE"
    if low in (6, 7):
        return value.split(b"\0")[0].decode("latin-1")
    d = struct.unpack("<d", value)[0] if len(value) == 8 else 0.0
    if low == 11:
        d = float(math.trunc(d))
    elif low == 12:
        d = d - math.trunc(d)
    return c_date(d)


# ---------------------------------------------------------------- writing

def field_def(code, name, extra=b""):
    return bytes([code]) + b"." + name + extra + b"\0"


def record(value):
    return struct.pack("<I", len(value)) + value


def write(hidden, items, password, compress, interleave, case_sensitive):
    """hidden, items: lists of (key bytes, bytes). Returns the file's bytes."""
    data, entries = bytearray(), []
    items = sorted(items, key=lambda kv: sort_key(kv[0], case_sensitive), reverse=True)
    hidden = sorted(hidden, key=lambda kv: fold(kv[0]))  # ascending: any order will do
    # Items first in the data section, hidden entries after them: the order is free.
    item_entries = []
    for key, value in items:
        stored = encode(value) if compress else value
        item_entries.append((key, len(data), len(stored), 2 if compress else 0))
        data += stored
    hidden_entries = []
    for key, value in hidden:
        hidden_entries.append((key, len(data), len(value), 1))
        data += value
    if interleave:
        step = max(1, len(item_entries) // (len(hidden_entries) + 1))
        for n, h in enumerate(hidden_entries):
            item_entries.insert(min(len(item_entries), (n + 1) * step + n), h)
        entries = item_entries
    else:
        entries = hidden_entries + item_entries
    index = bytearray(struct.pack("<i", len(entries)))
    for key, offset, length, flags in entries:
        index += key + b"\0" + struct.pack("<iiI", offset, length, flags)
    out = bytearray(b"QDB\0")
    data, index = bytes(data), bytes(index)
    if password:
        out += b"QPW\0" + check_value(password)
        data, index = crypt(data, cipher_key(password)), crypt(index, cipher_key(password))
    out += struct.pack("<i", len(data)) + data + b"QIX\0" + struct.pack("<i", len(index)) + index
    return bytes(out)


def date_value(y, mo, d, h=0, mi=0, s=0):
    days = (datetime(y, mo, d) - datetime(1899, 12, 30)).days
    t = (h * 3600 + mi * 60 + s) / 86400.0
    return struct.pack("<d", days - t if days < 0 else days + t)


FIELDS = [  # key, code, name, definition extra
    (b"QF.01", 1, b"count", b""),
    (b"QF.02", 3, b"ratio", b".ignored text"),
    (b"qf.03", 4, b"flag", b""),  # hidden keys order ignoring case
    (b"QF.04", 5, b"created", b""),
    (b"QF.05", 6, b"name", b""),
    (b"QF.06", 7, b"notes", b""),
    (b"QF.07", 11, b"day", b""),
    (b"QF.08", 12, b"clock", b""),
    (b"QF.09", 130, b"odd", b""),
    (b"QF.10", 134, b"marked", b""),
]


def sample_items(big, case_sensitive):
    items = []
    # Only "QF." with capitals defines fields: the "qf.03" entry above is not a field.
    fields = [f for f in FIELDS if f[0].startswith(b"QF.")]
    rows = [
        (b"alpha", [struct.pack("<i", -42), extended(1.5), b"\x01", date_value(2024, 1, 31, 13, 5, 9),
                    b"Alpha \xe9t\xe9\0", b"line one\r\nline two\0", date_value(2001, 9, 9),
                    struct.pack("<d", 0.75), b"xyz", b"abc\0"]),
        (b"Bravo", [struct.pack("<h", 7), extended(-2.5e20), b"\x00", date_value(1899, 12, 30),
                    b"no terminator", b"", struct.pack("<d", 36526.9), struct.pack("<d", 1.25),
                    b"", b""]),
        (b"", [b"", b"", b"", b"", b"", b"", b"", b"", b"", b""]),
        (b"k" * 255, [struct.pack("<i", 2147483647), extended(1e-7), b"\x05",
                      date_value(1850, 6, 1, 6, 0, 0), b"long key\0", b"\0", b"", b"", b"", b""]),
        (b"charlie", [struct.pack("<i", 0), extended(0.1), b"", struct.pack("<d", 1e300),
                      b"x" * 5000 + b"\0", b"\xff\x80\0", b"", b"", b"", b""]),
    ]
    if case_sensitive:
        rows.append((b"ALPHA", [struct.pack("<i", 1)] + [b""] * 9))
        rows.append((b"Zulu", [struct.pack("<i", 2)] + [b""] * 9))
    if big:
        # Several cipher blocks in the data section, and long runs in compressed items.
        for n in range(3):
            text = (b"%d" % n) * 30000 + b"y" * 300000 + bytes(range(256)) * 400 + b"\0"
            rows.append((b"big%d" % n, [b"", b"", b"", b"", text, b"", b"", b"", b"", b""]))
    for key, values in rows:
        item = b"".join(record(v) for v in values)
        if key == b"alpha":
            item += b"surplus bytes are ignored"
        items.append((key, item, values))
    return fields, items


def make(out, password, compress, big, interleave, case_sensitive):
    fields, items = sample_items(big, case_sensitive)
    hidden = [(k, field_def(c, n, x)) for k, c, n, x in FIELDS]
    hidden.append((b"Other", b"free text\0"))
    hidden.append((b"QDBCaseSensitive", b"\x01" if case_sensitive else b"\x02"))
    data = write(hidden, [(k, v) for k, v, _ in items], password, compress, interleave,
                 case_sensitive)
    with open(out, "wb") as f:
        f.write(data)
    return expected(fields, hidden, items, case_sensitive)


def expected(fields, hidden, items, case_sensitive):
    lat = lambda b: b.decode("latin-1")
    result = {
        "case_sensitive": case_sensitive,
        "fields": [{"name": lat(n), "type": c} for _, c, n, _ in fields],
        "hidden": [{"key": lat(k), "length": len(v)}
                   for k, v in sorted(hidden, key=lambda kv: fold(kv[0]))],
        "items": [],
    }
    for key, _, values in sorted(items, key=lambda kv: sort_key(kv[0], case_sensitive)):
        shown = {}
        for (_, code, name, _), value in zip(fields, values):
            text = as_text(code, value)
            if code in (5, 11, 12) and isinstance(text, str):
                d = struct.unpack("<d", value)[0] if len(value) == 8 else 0.0
                if not (-693593 <= math.trunc(d) < 2958466):
                    text = {"error": "problem with fields"}
            shown[lat(name)] = text
        result["items"].append({"key": lat(key), "values": shown})
    return result


# ---------------------------------------------------------------- trojan tables

TROJAN_FIELDS = [(b"QF.1", 5, b"created"), (b"QF.2", 6, b"modified"), (b"QF.3", 7, b"version"),
                 (b"QF.4", 6, b"name"), (b"QF.5", 6, b"description"),
                 (b"QF.6", 6, b"fingerprints"), (b"QF.7", 7, b"cleaners"),
                 (b"QF.8", 6, b"exceptions")]


def pieces(text, sep):
    return [p for p in text.split(sep) if p]


def str_to_int(text):
    """Leading blanks, a sign, decimal or $/0x hexadecimal; anything else is 0."""
    t = text.lstrip(" ")
    sign = -1 if t[:1] == "-" else 1
    t = t[1:] if t[:1] in "+-" else t
    base = 10
    if t[:1] == "$":
        base, t = 16, t[1:]
    elif t[:2].lower() == "0x":
        base, t = 16, t[2:]
    digits = "0123456789abcdef"[:base]
    if not t or any(c.lower() not in digits for c in t):
        return 0
    value = sign * int(t, base)
    return value if -2**31 <= value < 2**32 else 0


def expand(text, sysdir, windir):
    for macro, folder in (("%sysdir%", sysdir), ("%windir%", windir)):
        at = text.find(macro)
        if at >= 0:
            return folder + text[:at] + text[at + len(macro):]
    return text


def make_trojans(out, password, compress, sysdir, windir):
    """A trojan database and the table the loader must make of it."""
    def item(values):
        return b"".join(record(v.encode("latin-1") + b"\0" if isinstance(v, str) and v else
                               (v if isinstance(v, bytes) else b"")) for v in values)
    header = ("", "2024-02-03", "4.0", "", "", "", "", "")
    trojans = [
        ("T1", [date_value(2003, 4, 5), "2004-01-01", "", "Back.Door \xe9", "-",
                "\r\n0123456789abcdef0123456789abcdef\r\n\r\nffffffffffffffffffffffffffffffff\r\n",
                "1,%sysdir%foo.exe\r\n2,,value\r\n3,abc%windir%def\r\n257,x,%SYSDIR%y,z\r\n"
                " $1F,t\r\nq,t\r\n6 ,a,b\r\n", "setup.exe\r\n\r\nx.dll"]),
        ("T2", [date_value(2001, 1, 1, 12, 30, 0), "", "", "Worm", "",
                "00000000000000000000000000000000", "", "setup.exe\r\n"]),
    ]
    hidden = [(k, field_def(c, n)) for k, c, n in TROJAN_FIELDS]
    items = [(b"0000", item([date_value(2020, 5, 6)] + list(header[1:])))]
    for key, values in trojans:
        items.append((key.encode(), item(values)))
    with open(out, "wb") as f:
        f.write(write(hidden, items, password, compress, False, False))

    table = {"version": "4.0", "created": c_date(struct.unpack("<d", date_value(2020, 5, 6))[0]),
             "modified": "2024-02-03", "trojans": [], "exceptions": []}
    prints = 0
    for _, v in trojans:
        created = c_date(struct.unpack("<d", v[0])[0])
        cleaners = []
        for line in pieces(v[6], "\r\n"):
            p = pieces(line, ",")
            cleaners.append({"id": str_to_int(p[0]) & 0xFF, "target": expand(p[1], sysdir, windir),
                             "param": expand(p[2], sysdir, windir) if len(p) > 2 else ""})
        fps = pieces(v[5], "\r\n")
        prints += len(fps)
        table["trojans"].append({"name": v[3], "created": created, "modified": v[1],
                                 "description": v[4], "fingerprints": fps, "cleaners": cleaners})
        table["exceptions"] += pieces(v[7], "\r\n")
    table["count"] = len(trojans)
    table["fingerprintcount"] = prints
    table["info"] = "Database v%s, dated %s, %d trojan definitions." % (
        table["version"], table["modified"], prints)
    return table


# ---------------------------------------------------------------- reading

def read(path, password):
    raw = open(path, "rb").read()
    if raw[:4] != b"QDB\0":
        raise ValueError("not a database")
    at, key = 4, None
    if raw[4:8] == b"QPW\0":
        if raw[8:28] != check_value(password):
            raise ValueError("wrong password")
        key, at = cipher_key(password), 28
    d = struct.unpack_from("<i", raw, at)[0]
    data = raw[at + 4:at + 4 + d]
    at += 4 + d
    if raw[at:at + 4] != b"QIX\0":
        raise ValueError("no index marker")
    x = struct.unpack_from("<i", raw, at + 4)[0]
    index = raw[at + 8:at + 8 + x]
    if key:
        data, index = crypt(data, key), crypt(index, key)
    n, p = struct.unpack_from("<i", index, 0)[0], 4
    hidden, items = {}, []
    for _ in range(n):
        end = index.index(b"\0", p)
        k = index[p:end]
        offset, length, flags = struct.unpack_from("<iiI", index, end + 1)
        p = end + 13
        stored = data[offset:offset + length]
        if flags & 1:
            hidden[k] = stored
        else:
            items.append((k, decode(stored) if flags & 2 else stored))
    items.reverse()
    case_sensitive = hidden.get(b"QDBCaseSensitive") == b"\x01"
    fields = []
    for k in sorted((k for k in hidden if k.startswith(b"QF.")), key=fold):
        text = hidden[k].split(b"\0")[0]
        name = text[2:].split(b".")[0]
        fields.append((k, text[0], name, b""))
    parsed = []
    for k, item in items:
        values, q = [], 0
        for _ in fields:
            size = struct.unpack_from("<i", item, q)[0]
            values.append(item[q + 4:q + 4 + max(size, 0)])
            q += 4 + max(size, 0)
        parsed.append((k, item, values))
    result = expected(fields, list(hidden.items()), parsed, case_sensitive)
    result["items"] = [result["items"][i] for i in order_of(parsed, case_sensitive)]
    return result


def order_of(parsed, case_sensitive):
    """Navigation order is the reversed file order, whatever the keys."""
    ranked = sorted(range(len(parsed)), key=lambda i: sort_key(parsed[i][0], case_sensitive))
    return [ranked.index(i) for i in range(len(parsed))]


# ---------------------------------------------------------------- main

def main(argv):
    args = argv[1:]
    flag = lambda name: name in args
    password = args[args.index("--password") + 1].encode("latin-1") if flag("--password") else b""
    if args[0] == "make":
        result = make(args[1], password, flag("--compress"), flag("--big"),
                      flag("--interleave"), flag("--case-sensitive"))
        print(json.dumps(result))
    elif args[0] == "trojans":
        sysdir = args[args.index("--sysdir") + 1] if flag("--sysdir") else "C:\\WINDOWS\\SYSTEM\\"
        windir = args[args.index("--windir") + 1] if flag("--windir") else "C:\\WINDOWS\\"
        print(json.dumps(make_trojans(args[1], password, flag("--compress"), sysdir, windir)))
    elif args[0] == "read":
        print(json.dumps(read(args[1], password)))
    elif args[0] == "compare":
        a, b = (json.load(open(p)) for p in args[1:3])
        if a != b:
            show(a, b, "")
            return 1
    return 0


def show(a, b, where):
    if isinstance(a, dict) and isinstance(b, dict):
        for k in sorted(set(a) | set(b)):
            show(a.get(k), b.get(k), where + "/" + k)
    elif isinstance(a, list) and isinstance(b, list) and len(a) == len(b):
        for i, (x, y) in enumerate(zip(a, b)):
            show(x, y, "%s[%d]" % (where, i))
    elif a != b:
        print("%s: %r != %r" % (where, a, b))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
