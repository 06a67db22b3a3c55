#!/usr/bin/env bash
# Sets up, builds and opens the window; any files given are listed in it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh"
exec "$here/build/quorvel" "$@"
