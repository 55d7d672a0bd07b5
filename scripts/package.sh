#!/usr/bin/env bash
# Builds the Debian package veyka-album_<version>_<arch>.deb into the project folder: a
# release build of both programs in build-package/, installed under /usr by CPack, its
# dependencies computed from the programs' shared libraries. Install it with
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
cp "${debs[0]}" "$ROOT/"
echo "$ROOT/$(basename "${debs[0]}")"
