#!/usr/bin/env bash
# Builds and runs every test. Pass a ctest label expression to narrow it: scripts/test.sh -L slow
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run package test
# Warnings fail the run here; local builds only show them.
scripts/build.sh build -DZADEVIV_TESTS=ON -DZADEVIV_PACKAGING=ON -DZADEVIV_WERROR=ON
export QT_QPA_PLATFORM=offscreen
cd build
# One test more than there are cores: much of a test's time is spent waiting on a browser or a server, and on
# two cores the suite took 388 s this way against 448 s with one test per core.
run_tests=(ctest --output-on-failure -j "$(($(nproc) + 1))" --timeout 900 "$@")
# The tests only talk to servers they start on 127.0.0.1. Where the system lets a user make a network
# namespace they run in one that has nothing but loopback, so no process of theirs (Chromium's own
# background lookups included) can reach another address.
if unshare --user --map-root-user --net true 2>/dev/null; then
    exec unshare --user --map-root-user --net sh -c 'ip link set lo up && exec "$@"' sh "${run_tests[@]}"
fi
echo "No network namespace can be made here: the tests run on the machine's own network." >&2
exec "${run_tests[@]}"
