#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test; then the tests that run the fingerprint workers, the threads of the
# database load, and the guard's system mode, again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
launcher=()
# A compiler cache, when there is one, makes rebuilds of a second checkout cheap.
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build-test
# Every skip is said with its reason; as root, a skip of a test that root always runs fails.
as_root=()
if [ "$(id -u)" -eq 0 ]; then as_root=(--as-root); fi
junit=$PWD/build-test/ctest-junit.xml
rm -f "$junit"
status=0
(
    cd build-test
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --output-junit "$junit" "$@"
) || status=$?
scripts/skipped-tests.py "${as_root[@]}" "$junit" || status=1
[ "$status" -eq 0 ] || exit "$status"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TSAN=ON \
    -DVELMORA_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
cmake --build build-tsan --target velmora_scan_tests velmora_database_tests \
    velmora-guard velmora_guard_tests
tsan_log=$PWD/build-tsan/tsan-tests.log
: >"$tsan_log"
tsan() { TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$@" 2>&1 | tee -a "$tsan_log"; }
tsan build-tsan/tests/velmora_scan_tests \
    --gtest_filter='FingerprintPoolTest.*:PooledWalkTest.*:DriveScanTest.*:NamedScanTest.*'
tsan build-tsan/tests/velmora_database_tests --gtest_filter='TrojanLoaderTest.*'
# The guard's system mode answers opens from two threads; it needs root, else it skips.
tsan build-tsan/tests/velmora_guard_tests --gtest_filter='GuardTest.SystemMode*:SystemModeTest.*'
scripts/skipped-tests.py "${as_root[@]}" "$tsan_log"
