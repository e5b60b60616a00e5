#!/usr/bin/env bash
# Builds the Debian package from a fresh build folder (build-package/) and leaves zadeviv_<version>_<arch>.deb
# in the top folder, checked by lintian. Install it with: apt install ./zadeviv_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run package
rm -rf build-package
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The same flags as the test build, so a compiler cache serves both.
scripts/build.sh build-package -DZADEVIV_TESTS=OFF -DZADEVIV_WERROR=ON "${launcher[@]}"
(cd build-package && cpack -G DEB)
deb=$(ls build-package/zadeviv_*.deb)
mv "$deb" .
lintian --fail-on error,warning "$(basename "$deb")"
echo "made $(basename "$deb")"
