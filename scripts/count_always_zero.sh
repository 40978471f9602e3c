#!/usr/bin/env bash
# Functions of an integer type whose every return gives 0.
# Prints each site and, last, the count. Argument: the source directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/codecount.py" always-zero "${1:-$here/..}"
