#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
if [ -x build/app/vantoro ]; then
  exec build/app/vantoro "$@"
else
  exec build/cli/vantoro-cli "${@:-presets}"
fi
