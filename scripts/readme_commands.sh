#!/usr/bin/env bash
# Runs the README's commands as they are printed, against an installation
# (ZAL_INSTALL, default build/topzal) in a scratch tree laid out as ./setup.sh
# leaves the checkout: the by-hand unload, the syntax-only check, and the
# daemon's start with its key and a service entry (in private mount and
# network namespaces, where /opt/zal and /etc/services can be set up), or
# with the port key where namespaces are not available. Exits 1 when one
# differs from what the README says.
set -uo pipefail
src="$(realpath "$(dirname "$0")/..")"
install="$(realpath -m "${ZAL_INSTALL:-$src/build/topzal}")"
scratch="$(mktemp -d /tmp/zal_readme_XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "!! $*" >&2; failed=1; }

# The sh block that follows the README line holding the words.
block() {
  awk -v words="$1" 'index($0, words) { found = 1 } found && /^```sh/ { inside = 1; next }
    inside && /^```/ { exit } inside { print }' "$src/README.md"
}

# The tree ./setup.sh leaves: build/topzal pointed at the sample instance.
mkdir -p "$scratch/unload/samples" "$scratch/build"
cp "$src/unload/samples/sample.ctl" "$scratch/unload/samples/"
cp -r "$install" "$scratch/build/topzal"
python3 "$src/tools/db2build/db2build.py" -q --force "$src/tools/db2build/samples/small.json" \
  "$scratch/build/sample-db" || exit 2
home="$scratch/build/sample-db/home/db2inst1"
sed -i -e "s|^instusers = .*|instusers = db2inst1:$(id -un)|" -e "s|^insthomes = .*|insthomes = db2inst1:$home|" \
  "$scratch/build/topzal/cfg/db2zal.cfg"
mkdir -p "$scratch/build/sample-run"

echo "== by hand"
byhand="$(block 'By hand, after')"
echo "$byhand"
(cd "$scratch" && bash -e -c "$byhand") >"$scratch/byhand.log" 2>&1 || fail "by-hand command: $(tail -3 "$scratch/byhand.log")"
grep -q 'VRKU410I .* IN employee.del' "$scratch/byhand.log" || fail "by-hand command unloaded no employee.del"
# Only the files the control file names: no trace or stage file left behind.
left="$(cd "$scratch/build/sample-run" && ls -A | tr '\n' ' ')"
[ "$left" = "employee.asc employee.del employee.ixf employee.tia " ] || fail "by-hand command left: $left"
head -n 2 "$scratch/build/sample-run/employee.del" | diff - <(awk '/^10,"HAAS"/ || /^20,"THOMPSON"/' "$src/README.md" | head -n 2) \
  || fail "employee.del differs from the README's first lines"

echo "== syntax only"
syntax="$(block 'the syntax of a control file is checked')"
echo "$syntax"
(cd "$scratch/build/sample-run" && bash -e -c "$syntax") >"$scratch/syntax.log" 2>&1 || fail "syntax-only command: $(tail -3 "$scratch/syntax.log")"
grep -q 'VRKU426I CONTROL FILE SYNTAX IS CORRECT' "$scratch/syntax.log" || fail "syntax-only command: no VRKU426I"

echo "== daemon"
key="$(block 'Set it up once per installation')"
start="$(block 'or `db2zal.cfg` gives the port itself')"
service="$(awk '/^db2zaldm2 /' "$src/README.md" | head -n 1)"
echo "$key"; echo "$start"; echo "$service"
daemon_check='
  set -e
  cp /etc/services "$1/services"; echo "$2" >>"$1/services"
  mount --bind "$1/services" /etc/services
  mount -t tmpfs tmpfs /opt && mkdir /opt/zal && mount --bind "$1/build/topzal" /opt/zal
  ip link set lo up
  TOPZAL=/opt/zal; '"$key"'
  echo "netkey = /opt/zal/cfg/db2zal.key" >>/opt/zal/cfg/db2zal.cfg
  '"$start"'
  # The daemon detached and listens on the port of the service.
  for i in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/5950) 2>/dev/null && break; sleep 0.1; done
  (exec 3<>/dev/tcp/127.0.0.1/5950)
  pkill -TERM -n -x db2zaldm
'
if unshare -m -n -p -f --mount-proc true 2>/dev/null; then
  # In a process namespace of its own, the daemon ends with the check.
  unshare -m -n -p -f --mount-proc --propagation private bash -c "$daemon_check" _ "$scratch" "$service" >"$scratch/daemon.log" 2>&1 \
    || fail "daemon start: $(tail -5 "$scratch/daemon.log")"
else
  echo "(no namespaces here: the port key stands for the service entry)"
  top="$scratch/build/topzal"
  (TOPZAL="$top"; eval "$key") && printf 'netkey = %s/cfg/db2zal.key\nnetport = 5950\n' "$top" >>"$top/cfg/db2zal.cfg"
  TOPZAL="$top" "$top/bin/db2zaldm" >"$scratch/daemon.log" 2>&1 || fail "daemon start: $(cat "$scratch/daemon.log")"
  # Ours alone: the one whose environment names this installation.
  for pid in $(pgrep -x db2zaldm); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "TOPZAL=$top" && kill -TERM "$pid"
  done
fi
exit $failed
