#!/usr/bin/env bash
# Sets everything up on a fresh machine and runs the main job on the small sample.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAL_BUILD_TESTS=OFF -DZAL_BUILD_LIBZALNET=ON -DZAL_BUILD_BENCH=ON \
  -DZAL_INSTALL_STANDINS=ON >/dev/null
cmake --build build
# The installation directory that TOPZAL names.
cmake --install build --prefix build/topzal >/dev/null
scripts/sample.sh
