#!/usr/bin/env bash
# Failures that issue their message and set or return their code in two statements.
# Prints each site and, last, the count. Argument: the source directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/codecount.py" two-statement "${1:-$here/..}"
