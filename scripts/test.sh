#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds
# the engine, convert, saved-list, preview and command-line tests with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them again.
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

cmake --preset asan
cmake --build --preset asan --target test_engine test_foundation test_cli test_queue test_preview
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --preset asan -L sanitized -j2
