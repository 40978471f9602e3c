#!/usr/bin/env bash
# Runs the control files of unload/samples/examples against the builder's
# samples: the small sample (with a backup image) and the alltypes sample, each
# with an installation of its own whose db2zal.cfg names the sample's instance.
# With names (table, where, ...) it runs those alone. It checks each exit
# status against the one the README shows and exits with 1 when one differs.
#
# ZAL_INSTALL names the installation to use (default build/topzal, made by
# ./setup.sh); ZAL_EXAMPLES the directory for the databases and the files
# (default build/examples).
set -uo pipefail
src="$(realpath "$(dirname "$0")/..")"
# The two settings are taken from where the script is called, else from the
# source tree.
install="$(realpath -m "${ZAL_INSTALL:-$src/build/topzal}")"
base="$(realpath -m "${ZAL_EXAMPLES:-$src/build/examples}")"
mkdir -p "$base"
cd "$src"
if [ ! -x "$install/bin/db2zal" ]; then
  echo "no installation at $install: run ./setup.sh first" >&2
  exit 2
fi

# name, sample database, expected exit status
examples=(
  "table small 0"
  "tablespace small 0"
  "where small 0"
  "lobs alltypes 0"
  "backup small 0"
  "loadfile small 0"
  "sqlpath small 0"
  "dates small 0"
  "dates-sql small 0"
  "error-syntax small 8"
  "error-table small 8"
  "error-output small 8"
)
wanted=("$@")

# A sample database and an installation pointed at its instance.
prepare() {
  local db=$1 sample=$2 flags=$3
  if [ ! -f "$base/$db/build.json" ]; then
    python3 tools/db2build/db2build.py -q --force $flags "tools/db2build/samples/$sample.json" "$base/$db" || exit 2
  fi
  local top="$base/top-$db"
  mkdir -p "$top/cfg"
  for d in bin lib msg; do
    [ -e "$install/$d" ] && ln -sfn "$install/$d" "$top/$d"
  done
  cp "$install/cfg/db2zal.locale" "$top/cfg/db2zal.locale"
  local name
  name=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["database"])' "tools/db2build/samples/$sample.json")
  # The installation's own settings (doubledelim among them), the instance
  # keys pointed at the sample.
  grep -vE '^(db2instance|db2dbdft|instusers|insthomes)[[:space:]]*=' "$install/cfg/db2zal.cfg" >"$top/cfg/db2zal.cfg"
  printf 'db2instance = db2inst1\ndb2dbdft = %s\ninstusers = db2inst1:%s\ninsthomes = db2inst1:%s\n' \
    "$name" "$(id -un)" "$base/$db/home/db2inst1" >>"$top/cfg/db2zal.cfg"
}
prepare small small --backup
prepare alltypes alltypes ""

failed=0
mkdir -p "$base/out"
for entry in "${examples[@]}"; do
  read -r name db expected <<<"$entry"
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* ]]; then
    continue
  fi
  echo "== $name (unload/samples/examples/$name.ctl, database $db)"
  mkdir -p "$base/out/lobs"
  status=0
  (cd "$base/out" && TOPZAL="$base/top-$db" ZALDB2_INSTHOME="$base/$db/home/db2inst1" \
    "$base/top-$db/bin/db2zal" -f "$src/unload/samples/examples/$name.ctl" -w "$base/out") \
    >"$base/out/$name.log" 2>&1 || status=$?
  # The messages, without the listing of the control file.
  grep -E '^VRK' "$base/out/$name.log" | grep -vE 'CONTROL STEP|RUN STEP|TIME ->'
  echo "exit status $status"
  if [ "$status" != "$expected" ]; then
    echo "!! expected exit status $expected" >&2
    failed=1
  fi
done
# The three roads to the same rows give the same file.
if [ ${#wanted[@]} -eq 0 ]; then
  for f in employee-sql.del employee-backup.del; do
    if ! cmp -s "$base/out/employee.del" "$base/out/$f"; then
      echo "!! $f differs from employee.del" >&2
      failed=1
    fi
  done
fi
# Date arithmetic and functions: the storage path and the DB2 client agree.
if [ ${#wanted[@]} -eq 0 ] && ! cmp -s "$base/out/dates.del" "$base/out/dates-sql.del"; then
  echo "!! dates-sql.del differs from dates.del" >&2
  failed=1
fi
echo "The files are in $base/out."
exit $failed
