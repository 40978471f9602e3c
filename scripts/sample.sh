#!/usr/bin/env bash
# The main job on the small sample, as far as the system runs so far: the test
# database builder writes a DB2 database's files for the small sample, db2zal
# checks the syntax of the sample control file, then runs the control step on
# the database, which the stand-in DB2 client serves.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/sample-db
python3 tools/db2build/db2build.py --force tools/db2build/samples/small.json "$out"
echo "Sample database written under $out (containers, catalog copy in db2.sqlite, manifest/)."
# db2zal checks the sample control file's syntax.
TOPZAL=unload/samples/topzal build/unload/db2zal -s -n -f unload/samples/sample.ctl
# Then the control step against the sample database: an installation that
# names the builder's instance (its owner the user running this script, its
# home the builder's) and traces the control step.
top="$PWD/build/sample-topzal"
work="$PWD/build/sample-run"
home="$PWD/$out/home/db2inst1"
mkdir -p "$top/cfg"
rm -rf "$work" && mkdir -p "$work"
cp unload/samples/topzal/cfg/db2zal.locale "$top/cfg/"
printf 'db2instance = db2inst1\ndb2dbdft = SAMPLE\ninstusers = db2inst1:%s\ninsthomes = db2inst1:%s\n' \
  "$(id -un)" "$home" >"$top/cfg/db2zal.cfg"
echo '$CTRL' >"$top/cfg/db2zal.trace"
status=0
TOPZAL="$top" ZALDB2_INSTHOME="$home" \
  build/unload/db2zal -f "$PWD/unload/samples/sample.ctl" --traces -w "$work" || status=$?
echo "db2zal exit status $status: it stops at the first step this build lacks; the control step's trace is in $work."
echo "./test.sh runs the test suites."
