#!/usr/bin/env bash
# Builds the Debian package veyka-album_<version>_<arch>.deb into the project folder: a
# release build of both programs in build-package/, installed under /usr by CPack, its
# programs stripped and its dependencies computed from their shared libraries; checked by
# lintian where it is installed. Install it with
#   sudo apt install ./veyka-album_*.deb
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
BUILD_DIR="${PACKAGE_BUILD_DIR:-$ROOT/build-package}"
configure_and_build -DCMAKE_BUILD_TYPE=Release -DVEYKA_BUILD_TESTS=OFF -DVEYKA_BUILD_GUI=ON
rm -rf "$BUILD_DIR/package"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$BUILD_DIR/package" >/dev/null
shopt -s nullglob
debs=("$BUILD_DIR"/package/veyka-album_*.deb)
((${#debs[@]} == 1)) || { echo "cpack made no package" >&2; exit 1; }
# Where lintian is installed, a package it finds an error in is no package.
if command -v lintian >/dev/null; then
    lintian --fail-on error "${debs[0]}" || { echo "lintian found errors" >&2; exit 1; }
fi
cp "${debs[0]}" "$ROOT/"
echo "$ROOT/$(basename "${debs[0]}")"
