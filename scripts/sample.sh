#!/usr/bin/env bash
# The main job on the small sample: the test-database builder writes a DB2
# database's files for the small sample, the installation (build/topzal, made by
# ./setup.sh) is pointed at the builder's instance, db2zal checks the sample
# control file's syntax and then unloads the table from the database's
# containers (the stand-in DB2 client serves its catalog) to the four formats.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/sample-db
top="$PWD/build/topzal"
work="$PWD/build/sample-run"
python3 tools/db2build/db2build.py --force tools/db2build/samples/small.json "$out"
echo "Sample database written under $out (containers, catalog copy in db2.sqlite, manifest/)."
home="$PWD/$out/home/db2inst1"
# The shipped configuration, with the builder's instance: its owner is the
# user running this script, its home the builder's.
sed -e "s|^instusers = .*|instusers = db2inst1:$(id -un)|" -e "s|^insthomes = .*|insthomes = db2inst1:$home|" \
  unload/install/cfg/db2zal.cfg >"$top/cfg/db2zal.cfg"
rm -rf "$work" && mkdir -p "$work"
# The syntax of the control file alone (-s standalone, -n no execution).
TOPZAL="$top" "$top/bin/db2zal" -s -n -f unload/samples/sample.ctl
status=0
TOPZAL="$top" ZALDB2_INSTHOME="$home" \
  "$top/bin/db2zal" -f "$PWD/unload/samples/sample.ctl" -w "$work" || status=$?
echo "db2zal exit status $status; the files are in $work."
if [ -f "$work/employee.del" ]; then
  echo "First lines of $work/employee.del:"
  head -n 5 "$work/employee.del"
  echo "The same rows in the other formats: $work/employee.asc (ASC), employee.ixf (IXF), employee.tia (DSNTIAUL)."
fi
echo "./test.sh runs the test suites."
exit "$status"
