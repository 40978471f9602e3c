#!/usr/bin/env bash
# Holds three pictures of the folders under unload/ to one another: the
# folders each one's files include headers of (a header belongs to the folder
# it sits in; the base is everyone's), the "may use" column of README.md's
# Layout table, and the USES lists of unload/CMakeLists.txt. Fails naming every
# folder where two of them differ. Argument: the source directory.
set -euo pipefail
shopt -s nullglob
src=${1:?source directory}
cd "$src"

folders=$(for d in unload/*/; do
            d=${d%/}
            s=("$d"/*.cpp)
            if [ ${#s[@]} -gt 0 ]; then echo "${d#unload/}"; fi
          done | sort)

# header name -> folder
declare -A owner
for h in unload/*/*.h; do
  f=${h#unload/}
  owner[${h##*/}]=${f%%/*}
done

included() { # folder -> the other folders its sources and headers include
  local f=$1
  local files=(unload/"$f"/*.cpp unload/"$f"/*.h unload/"$f"/*.y unload/"$f"/*.l)
  { grep -hoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "${files[@]}" || true; } | sed -E 's/.*"([^"]+)"/\1/' | while read -r h; do
    o=${owner[${h##*/}]:-}
    if [ -n "$o" ] && [ "$o" != "$f" ]; then echo "$o"; fi
  done | sort -u | tr '\n' ' ' | sed 's/ $//'
}

in_readme() { # folder -> the folders its row of the Layout table names
  local f=$1
  awk -v row="| \`unload/$f/\` |" 'index($0, row) == 1 { n = split($0, c, "|"); print c[n - 1] }' README.md |
    tr ',' '\n' | sed 's/^ *//; s/ *$//' | while read -r w; do
    if echo "$folders" | grep -qx "$w"; then echo "$w"; fi
  done | sort -u | tr '\n' ' ' | sed 's/ $//'
}

in_cmake() { # folder -> the folders its zal_unload_module call USES
  local f=$1
  awk -v f="$f" '$0 ~ "^zal_unload_module\\(" f "[ )]" {
      sub(/\).*/, ""); u = 0
      for (i = 2; i <= NF; i++) { if ($i == "USES") { u = 1; continue } if ($i ~ /^[A-Z]+$/) u = 0; else if (u) print $i }
    }' unload/CMakeLists.txt | sort -u | tr '\n' ' ' | sed 's/ $//'
}

bad=0
for f in $folders; do
  inc=$(included "$f")
  doc=$(in_readme "$f")
  mk=$(in_cmake "$f")
  if ! grep -q "^| \`unload/$f/\` |" README.md; then
    echo "$f: no row in README.md's Layout table"
    bad=1
  fi
  if ! grep -qE "^zal_unload_module\($f[ )]" unload/CMakeLists.txt; then
    echo "$f: no zal_unload_module call in unload/CMakeLists.txt"
    bad=1
  fi
  if [ "$inc" != "$doc" ] || [ "$inc" != "$mk" ]; then
    echo "$f: includes [$inc], README may use [$doc], CMake USES [$mk]"
    bad=1
  fi
done
[ $bad -eq 0 ] || exit 1
echo "every folder includes exactly what README.md and unload/CMakeLists.txt let it use"
