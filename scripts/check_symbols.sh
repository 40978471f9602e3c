#!/usr/bin/env bash
# Lists the symbols that a deliverable (db2zal, db2zaldm, libZALNet, the
# stand-in client) or a library linked into one needs and that only the tests'
# support files define; fails when there is one. A folder that no deliverable
# links yet may lean on test doubles of later modules. Argument: the build
# directory (a Ninja build).
set -euo pipefail
build=${1:?build directory}
linked=$(awk '/^build (unload\/db2zal|daemon\/db2zaldm|daemon\/libZALNet\.so)[: ]/ { f = 1; next }
              f && /^  LINK_LIBRARIES/ { for (i = 3; i <= NF; i++) if ($i ~ /\.a$/) print $i; f = 0 }' "$build/build.ninja" | sort -u)
products=$( (cd "$build" && for f in $linked; do echo "$build/$f"; done)
           find "$build/unload" "$build/daemon" "$build/platform" -maxdepth 2 \
             \( -name '*.so' -o -name db2zal -o -name db2zaldm \) -type f | sort -u)
support=$(find "$build/tests" -path '*support*' -name '*.o' -type f | sort)
[ -n "$support" ] || { echo "no support objects under $build/tests"; exit 0; }
defined_by() { nm -C --defined-only "$@" 2>/dev/null | awk 'NF >= 3 && $2 ~ /[TDBRVWtdbrvw]/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' | sort -u; }
needed=$(for f in $products; do nm -C -u "$f" 2>/dev/null | awk '{ $1 = ""; sub(/^ /, ""); print }'; done | sort -u)
# What the system libraries define (a test may wrap a system call by its name).
system=$(for f in $(ldd $(echo "$products" | grep -E '/(db2zal|db2zaldm|[^/]*\.so)$') 2>/dev/null | awk '/=> \// { print $3 }' | sort -u); do
           nm -C -D --defined-only "$f" 2>/dev/null | awk 'NF >= 3 { $1 = ""; $2 = ""; sub(/^  /, ""); print }'; done | sed 's/@.*//' | sort -u)
product=$( (defined_by $products; echo "$system") | sort -u)
tests_only=$(comm -23 <(defined_by $support) <(echo "$product"))
bad=$(comm -12 <(echo "$needed") <(echo "$tests_only"))
if [ -n "$bad" ]; then
  echo "product code needs symbols that only the tests define:"
  echo "$bad"
  exit 1
fi
echo "no product symbol is left to the tests"
