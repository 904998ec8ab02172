#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
export QT_QPA_PLATFORM=offscreen
ctest --preset default
unset QT_QPA_PLATFORM
# The Debian package: built, validated, installed with apt, started, removed.
bash scripts/package-check.sh build
