#!/usr/bin/env bash
# Set-up command 2: installs what Zorv needs, builds everything in Debug with the tests, the
# benchmarks and AddressSanitizer/UndefinedBehaviorSanitizer into build/test, and runs the tests.
# Ends on CTest's summary and its exit status.
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$REPO/build/test"

bash "$REPO/tools/setup.sh"

cmake -S "$REPO" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DZORV_BUILD_TESTS=ON -DZORV_SANITIZE=ON -DZORV_BUILD_BENCH=ON
cmake --build "$BUILD"

cd "$BUILD"
exec ctest --output-on-failure -j"$(nproc)"
