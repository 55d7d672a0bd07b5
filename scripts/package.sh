#!/usr/bin/env bash
# Builds the two Debian packages into the project folder from one release build in
# build-package/, compiled and linked with Debian's hardening flags (dpkg-buildflags):
#   veyka-album_<version>_<arch>.deb      the command line, without Qt
#   veyka-album-gui_<version>_<arch>.deb  the window; depends on the first
# CPack installs them under /usr, strips the programs and computes each package's
# dependencies from its own program's shared libraries. lintian (pedantic) checks both: an
# error, a warning or a hardening tag fails the script. Install them with
#   sudo apt install ./veyka-album_*.deb ./veyka-album-gui_*.deb
# or, on a server, the command line alone with
#   sudo apt install ./veyka-album_*.deb
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
BUILD_DIR="${PACKAGE_BUILD_DIR:-$ROOT/build-package}"
configure_and_build -DCMAKE_BUILD_TYPE=Release -DVEYKA_BUILD_TESTS=OFF -DVEYKA_BUILD_GUI=ON \
    -DVEYKA_DPKG_BUILDFLAGS=ON
rm -rf "$BUILD_DIR/package"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$BUILD_DIR/package" >/dev/null
debs=()
for name in veyka-album veyka-album-gui; do
    deb=("$BUILD_DIR/package/${name}_"*.deb)
    [[ -f "${deb[0]}" ]] || { echo "cpack made no package $name" >&2; exit 1; }
    debs+=("${deb[0]}")
done
# lintian is one of the packages the build installs; a package with an error or a warning,
# or one whose programs miss a hardening flag, is no package.
status=0
lintian --pedantic --info --fail-on error,warning --tag-display-limit 0 "${debs[@]}" \
    >"$BUILD_DIR/lintian.log" 2>&1 || status=$?
cat "$BUILD_DIR/lintian.log"
((status == 0)) || { echo "lintian found errors or warnings" >&2; exit 1; }
if grep -q ' hardening-' "$BUILD_DIR/lintian.log"; then
    echo "lintian found programs built without Debian's hardening flags" >&2
    exit 1
fi
for deb in "${debs[@]}"; do
    cp "$deb" "$ROOT/"
    echo "$ROOT/$(basename "$deb")"
done
