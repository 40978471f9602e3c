#!/usr/bin/env bash
# ThreadSanitizer run of the tests of the threaded paths: the container page
# pipeline (readers, dispatcher, consumers, long values read while it runs)
# and the thread primitives beneath it. A build of its own (build-tsan, the
# test program only), separate from the sanitizer build that ./test.sh and CI
# run. Any report fails the run. CXX=clang++ picks the other compiler.
#
#   scripts/tsan.sh [extra gtest filter, default: the pipeline's suites]
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=${CXX:-g++}
build=${ZAL_TSAN_BUILD:-build-tsan}
filter=${1:-'Pipeline.*:LongValues.*:AccessObjects.*:Corruption.*:VrkdatPSBuilder.*:Othread.InProcess*'}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$compiler" -DZAL_TSAN=ON \
  -DZAL_SANITIZE=OFF -DZAL_BUILD_LIBZALNET=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target test_unload test_base
cd "$build/tests"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
./test_base --gtest_filter="$filter" --gtest_brief=1
./test_unload --gtest_filter="$filter" --gtest_brief=1
