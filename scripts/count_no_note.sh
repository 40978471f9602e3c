#!/usr/bin/env bash
# Folders of code without a design note (README.md).
# Prints each site and, last, the count. Argument: the source directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/codecount.py" no-note "${1:-$here/..}"
