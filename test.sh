#!/usr/bin/env bash
# Builds the sanitizer test build and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAL_SANITIZE=ON -DZAL_WERROR=ON -DZAL_BUILD_LIBZALNET=ON -DZAL_BUILD_BENCH=ON >/dev/null
cmake --build build-test
cd build-test
ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
