#!/usr/bin/env bash
# Lists the symbols that a product library or program needs and that only the
# tests' support files define; fails when there is one. Argument: the build
# directory.
set -euo pipefail
build=${1:?build directory}
products=$(find "$build/unload" "$build/base" "$build/daemon" "$build/platform" -maxdepth 2 \
             \( -name '*.a' -o -name '*.so' -o -name db2zal -o -name db2zaldm \) -type f | sort)
support=$(find "$build/tests" -path '*support*' -name '*.o' -type f | sort)
[ -n "$support" ] || { echo "no support objects under $build/tests"; exit 0; }
defined_by() { nm -C --defined-only "$@" 2>/dev/null | awk 'NF >= 3 && $2 ~ /[TDBRVWtdbrvw]/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' | sort -u; }
needed=$(for f in $products; do nm -C -u "$f" 2>/dev/null | awk '{ $1 = ""; sub(/^ /, ""); print }'; done | sort -u)
product=$(defined_by $products)
tests_only=$(comm -23 <(defined_by $support) <(echo "$product"))
bad=$(comm -12 <(echo "$needed") <(echo "$tests_only"))
if [ -n "$bad" ]; then
  echo "product code needs symbols that only the tests define:"
  echo "$bad"
  exit 1
fi
echo "no product symbol is left to the tests"
