#!/usr/bin/env bash
# Return-code words cast between int32_t and uint32_t.
# Prints each site and, last, the count. Argument: the source directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/codecount.py" code-casts "${1:-$here/..}"
