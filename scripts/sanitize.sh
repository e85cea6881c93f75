#!/usr/bin/env bash
# Builds Kirimo with AddressSanitizer and UndefinedBehaviorSanitizer in a build directory of its
# own and runs the whole test suite there. Slower than scripts/test.sh; the normal build is not
# touched.
#   bash scripts/sanitize.sh [ctest arguments...]
# BUILD_DIR (default build-sanitize) and JOBS (default: all processors) can be set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-sanitize}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIRIMO_SANITIZE=ON
cmake --build "$BUILD_DIR" -j"$JOBS"
# Leaks are reported as failures; a report stops the test that caused it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$BUILD_DIR"
ctest --output-on-failure -j"$JOBS" "$@"
