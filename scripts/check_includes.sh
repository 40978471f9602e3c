#!/usr/bin/env bash
# Holds three pictures of the folders under unload/ to one another: the
# folders each one's files include headers of (a header belongs to the folder
# it sits in; the base is everyone's), the "may use" column of README.md's
# Layout table, and the USES lists of unload/CMakeLists.txt. Fails naming every
# folder where two of them differ. It also fails for a function that a public
# header declares with a leading underscore, the mark of a private one, and
# that another folder calls. Argument: the source directory.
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
    if grep -qx -- "$w" <<<"$folders"; then echo "$w"; fi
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

# folder of a file: base, daemon or the unload/ folder
folder_of() { case $1 in base/*) echo base ;; daemon/*) echo daemon ;; *) f=${1#unload/}; echo "${f%%/*}" ;; esac; }
# The compiler's vector intrinsics (_mm_...) are no folder's own.
declared=$(for h in base/include/*.h unload/*/*.h; do
             case $h in *_int.h) continue ;; esac
             grep -oE '(^|[ *&])_[A-Za-z][A-Za-z0-9_]*\(' "$h" | sed -E 's/^[ *&]//; s/\($//' | grep -vE '^_mm[0-9]*_' |
               sort -u |
               sed "s|^|$(folder_of "$h") |"
           done)
used=$(grep -oHwE '_[A-Za-z][A-Za-z0-9_]*' base/source/* base/include/* unload/*/*.cpp unload/*/*.h unload/*/*.y \
         daemon/*.cpp | sort -u | awk -F: '{ f = $1
           if (f ~ /^base\//) f = "base"; else if (f ~ /^daemon\//) f = "daemon"; else { sub(/^unload\//, "", f); sub(/\/.*/, "", f) }
           print f, $2 }' | sort -u)
leaks=$(awk 'NR == FNR { home[$2] = home[$2] " " $1; next }
             ($2 in home) && index(home[$2] " ", " " $1 " ") == 0 { print $2 " (" home[$2] " ) is called from " $1 }' \
          <(echo "$declared") <(echo "$used"))
if [ -n "$leaks" ]; then
  echo "private functions of a public header that other folders call:"
  echo "$leaks"
  bad=1
fi
[ $bad -eq 0 ] || exit 1
echo "every folder includes exactly what README.md and unload/CMakeLists.txt let it use, and calls no"
echo "underscore function of another folder"
