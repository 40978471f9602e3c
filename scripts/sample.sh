#!/usr/bin/env bash
# The main job on the small sample, as far as the system runs so far: the test
# database builder writes a DB2 database's files for the small sample, and
# db2zal checks the syntax of the sample control file.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/sample-db
python3 tools/db2build/db2build.py --force tools/db2build/samples/small.json "$out"
echo "Sample database written under $out (containers, catalog copy in db2.sqlite, manifest/)."
# The unload itself is not built yet: db2zal checks the sample control file.
TOPZAL=unload/samples/topzal build/unload/db2zal -s -n -f unload/samples/sample.ctl
echo "./test.sh runs the test suites."
