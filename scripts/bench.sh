#!/usr/bin/env bash
# Builds Kirimo in Release and runs the benchmark suite on Japan Post's full data
# (../shared/data/ken_all.zip), printing one table of figures beside their targets.
# BUILD_DIR (default build-bench) is the build directory; arguments go to the suite
# (--lines N, --data DIR, --keep WORKDIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target bench_suite -j"${JOBS:-$(nproc)}"
exec "$BUILD_DIR/bench/suite/bench_suite" "$@"
