#!/usr/bin/env bash
# Severity merges and levels written again beside orcHigher and orcLevel.
# Prints each site and, last, the count. Argument: the source directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/codecount.py" merge "${1:-$here/..}"
