#!/usr/bin/env bash
# Installs what is missing, then configures (the "default" preset: warnings are errors)
# and builds everything into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build build --parallel "$(nproc 2>/dev/null || echo 2)"
