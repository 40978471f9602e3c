#!/usr/bin/env bash
# Mutable process-wide variables besides the message texts and the configuration record.
# Prints each site and, last, the count. Argument: the source directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/codecount.py" globals "${1:-$here/..}"
