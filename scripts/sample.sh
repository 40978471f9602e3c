#!/usr/bin/env bash
# The main job on the small sample, as far as the system runs so far.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "So far the base library builds (build/base/libzalbase.a); the programs db2zal and"
echo "db2zaldm do not exist yet. Run ./test.sh for the test suites."
