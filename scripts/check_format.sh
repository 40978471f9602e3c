#!/usr/bin/env bash
# Checks every C++ source of the project against .clang-format; lists the files
# that differ and fails when there is one.
set -u
cd "$(dirname "$0")/.."
bad=$(find base unload daemon platform tests bench tools \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
  xargs -0 -n 16 -P "$(nproc)" clang-format --style=file --dry-run --Werror 2>&1 |
  grep -o '^[^: ]*:[0-9]*:[0-9]*: error' | cut -d: -f1 | sort -u)
[ -z "$bad" ] && exit 0
echo "$bad" | sed 's/^/not in the house style (clang-format -i): /'
exit 1
