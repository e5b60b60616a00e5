#!/usr/bin/env bash
# Builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
scripts/build.sh build -DZADEVIV_TESTS=OFF -DZADEVIV_PACKAGING=OFF
exec build/bin/zadeviv
