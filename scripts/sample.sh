#!/usr/bin/env bash
# The main job on the small sample, as far as the system runs so far: the test
# database builder writes a DB2 database's files for the small sample.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/sample-db
python3 tools/db2build/db2build.py --force tools/db2build/samples/small.json "$out"
echo "Sample database written under $out (containers, catalog copy in db2.sqlite, manifest/)."
echo "The unload program db2zal does not exist yet; ./test.sh runs the test suites."
