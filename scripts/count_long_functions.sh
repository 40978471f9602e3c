#!/usr/bin/env bash
# Product functions of more than 150 lines.
# Prints each site and, last, the count. Argument: the source directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/codecount.py" long "${1:-$here/..}"
