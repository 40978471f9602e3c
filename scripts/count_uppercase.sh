#!/usr/bin/env bash
# Identifiers of the reserved form _Uppercase, one site per name and file.
# Prints each site and, last, the count. Argument: the source directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/codecount.py" uppercase "${1:-$here/..}"
