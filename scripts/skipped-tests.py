#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints a line for every test that skipped, with the reason it gave.

Reads ctest's JUnit file (--output-junit) or the output of a GoogleTest program. With
--as-root, fails when a test that root must always run skipped: the guard's system mode and
the tests of a file nobody may change have what they need as root, so a skip there means
they checked nothing.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

# Tests that run as root whatever the machine, by name and by the reason a skip would give.
ROOT_MUST_RUN_NAMES = re.compile(r"GuardTest\.SystemMode|SystemModeTest\.")
ROOT_MUST_RUN_REASONS = re.compile(r"unchangeable|needs root|CAP_SYS_ADMIN", re.IGNORECASE)


def gtest_skips(text):
    """(name, reason) of each test a GoogleTest output says was skipped."""
    skips = []
    name, reason = None, None
    for line in text.splitlines():
        if line.startswith("[ RUN      ] "):
            name, reason = line[len("[ RUN      ] "):].strip(), None
        elif line.endswith(": Skipped") and name is not None:
            reason = []
        elif line.startswith("[  SKIPPED ] ") and name is not None and reason is not None:
            skips.append((name, " ".join(part.strip() for part in reason if part.strip())))
            name, reason = None, None
        elif reason is not None:
            reason.append(line)
    return skips


def junit_skips(root):
    skips = []
    for case in root.iter("testcase"):
        skipped = case.find("skipped")
        if skipped is None and case.get("status") != "notrun":
            continue
        out = case.findtext("system-out") or ""
        found = gtest_skips(out)
        if found:
            skips.extend(found)
        else:
            message = skipped.get("message", "") if skipped is not None else ""
            reason = out.strip().splitlines()[-1] if out.strip() else message
            skips.append((case.get("name", "?"), reason))
    return skips


def main(args):
    as_root = "--as-root" in args
    files = [a for a in args if a != "--as-root"]
    skips = []
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if text.lstrip().startswith("<?xml"):
            skips.extend(junit_skips(ElementTree.fromstring(text.encode("utf-8"))))
        else:
            skips.extend(gtest_skips(text))
    wrong = []
    for name, reason in skips:
        print(f"SKIPPED {name}: {reason or '(no reason given)'}")
        if as_root and (ROOT_MUST_RUN_NAMES.search(name) or ROOT_MUST_RUN_REASONS.search(reason)):
            wrong.append(name)
    print(f"Tests skipped: {len(skips)}")
    if wrong:
        print("ERROR: as root these tests must run, and they skipped, checking nothing:",
              file=sys.stderr)
        for name in wrong:
            print(f"  {name}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
