#!/usr/bin/env bash
# Builds and runs every test. Pass a ctest label expression to narrow it: scripts/test.sh -L slow
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Warnings fail the run here; local builds only show them.
scripts/build.sh build -DZADEVIV_WERROR=ON
export QT_QPA_PLATFORM=offscreen
cd build && ctest --output-on-failure -j "$(nproc)" --timeout 900 "$@"
