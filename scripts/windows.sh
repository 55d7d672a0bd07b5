#!/usr/bin/env bash
# Cross-builds the core and the command-line program for 64-bit Windows with MinGW-w64 and
# runs their tests under wine64.
#   scripts/windows.sh [CTEST ARGS]
# Warnings are errors (VEYKA_WERROR), as in scripts/test.sh; WERROR=OFF turns that off.
# The libraries the core uses are built from Debian's own source packages into
# build-win/deps/prefix, once: a library is built again only when its source package or
# its recipe below changed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD_DIR="${WINDOWS_BUILD_DIR:-$ROOT/build-win}"
DEPS="$BUILD_DIR/deps"
PREFIX="$DEPS/prefix"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
HOST=x86_64-w64-mingw32
JOBS="$(nproc)"
export CC="$HOST-gcc-posix" CXX="$HOST-g++-posix" AR="$HOST-ar" RANLIB="$HOST-ranlib"

install_packages
install_packages "$ROOT/scripts/packages-windows.txt"

# Debian's source lists in a private apt state under the build tree, so that the machine's
# own apt configuration stays as it is even where it has no deb-src lines.
APT_DIR="$DEPS/apt"
APT_OPTS=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$APT_DIR/sources.d"
    -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache"
    -o APT::Sandbox::User=root -q)
fetch_sources() {
    mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$APT_DIR/sources.d" \
        "$DEPS/src"
    local lists=(/etc/apt/sources.list.d/*.sources)
    sed 's/^Types: .*/Types: deb-src/' "${lists[@]}" >"$APT_DIR/sources.d/debian-src.sources"
    # Without the network the sources fetched before still build.
    apt-get "${APT_OPTS[@]}" update >/dev/null ||
        echo "apt-get update failed; using the sources fetched before" >&2
    # Files already there are not fetched again.
    (cd "$DEPS/src" && apt-get "${APT_OPTS[@]}" source --download-only "$@" >/dev/null)
}

# The newest .dsc of source package $1 in the source folder.
dsc_of() { ls -1 "$DEPS/src/$1"_*.dsc | sort -V | tail -1; }

# build_dep NAME SOURCE_PACKAGE: runs build_NAME in a fresh copy of the unpacked sources
# unless the stamp says that this package version went through this recipe already.
# build_dep NAME "" VERSION: the same for sources installed on the machine.
build_dep() {
    local name="$1" package="$2" dsc="" key="${3:-}" stamp
    if [[ -n "$package" ]]; then
        dsc="$(dsc_of "$package")"
        key="$(sha256sum "$dsc" | cut -d' ' -f1)"
    fi
    stamp="$( (echo "$key"; declare -f "build_$name"; "$CXX" --version) |
        sha256sum | cut -d' ' -f1)"
    if [[ -f "$PREFIX/stamps/$name" && "$(cat "$PREFIX/stamps/$name")" == "$stamp" ]]; then
        echo "$name: up to date"
        return
    fi
    echo "$name: building${dsc:+ from $(basename "$dsc")}"
    local work="$DEPS/build/$name"
    rm -rf "$work"
    mkdir -p "$work" "$PREFIX/stamps"
    if [[ -n "$dsc" ]]; then
        dpkg-source --no-check -x "$dsc" "$work/src" >/dev/null
    else
        mkdir "$work/src"
    fi
    local start=$SECONDS
    # In the background so that errexit holds inside the recipe: a failed step ends it.
    (
        set -e
        cd "$work/src"
        "build_$name"
    ) >"$work/log" 2>&1 &
    wait $! || {
        tail -40 "$work/log" >&2
        echo "$name: build failed (log: $work/log)" >&2
        return 1
    }
    echo "$stamp" >"$PREFIX/stamps/$name"
    echo "$name: built in $((SECONDS - start)) s"
}

cmake_dep() {
    cmake -S "${SRC:-.}" -B _build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DVEYKA_WIN_DEPS="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DBUILD_SHARED_LIBS=OFF "$@"
    cmake --build _build -j"$JOBS"
    cmake --install _build
}

# libcurl with Windows' own TLS, so that it checks servers against the system's certificates
# like any Windows program; nothing the core does not use.
build_curl() {
    cmake_dep -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
        -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
        -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
}

# The package holds SQLite's full tree; its single-file form is made on this machine (with
# tclsh) and compiled for Windows.
build_sqlite() {
    mkdir _native
    (cd _native && CC=gcc ../configure --disable-tcl >/dev/null && make -j"$JOBS" sqlite3.c)
    "$CC" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -c _native/sqlite3.c \
        -o sqlite3.o
    mkdir -p "$PREFIX/lib" "$PREFIX/include"
    rm -f "$PREFIX/lib/libsqlite3.a"
    "$AR" rcs "$PREFIX/lib/libsqlite3.a" sqlite3.o
    cp _native/sqlite3.h _native/sqlite3ext.h "$PREFIX/include/"
}

build_jsoncpp() {
    cmake_dep -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
        -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=ON
}

# The same STL-based form as Debian's own package.
build_tinyxml() {
    local sources=(tinyxml.cpp tinystr.cpp tinyxmlerror.cpp tinyxmlparser.cpp)
    for source in "${sources[@]}"; do
        "$CXX" -O2 -DTIXML_USE_STL -c "$source" -o "${source%.cpp}.o"
    done
    mkdir -p "$PREFIX/lib" "$PREFIX/include"
    rm -f "$PREFIX/lib/libtinyxml.a"
    "$AR" rcs "$PREFIX/lib/libtinyxml.a" ./*.o
    cp tinyxml.h tinystr.h "$PREFIX/include/"
}

# The package holds the project's tree without its generated configure script. A static
# libsodium must be told so in every file that includes it.
build_sodium() {
    autoreconf -fi
    ./configure --host="$HOST" --prefix="$PREFIX" --disable-shared --enable-static \
        --disable-dependency-tracking
    make -j"$JOBS"
    make install
    sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DSODIUM_STATIC/' "$PREFIX/lib/pkgconfig/libsodium.pc"
}

# The single header of cpp-httplib, for the tests' own servers: Debian's package splits it
# into a header and a shared library for Linux.
build_httplib() {
    mkdir -p "$PREFIX/include"
    cp httplib.h "$PREFIX/include/"
}

# GoogleTest from the sources that libgtest-dev installs.
build_googletest() {
    SRC=/usr/src/googletest cmake_dep -Dgtest_force_shared_crt=OFF
}

total_start=$SECONDS
fetch_sources curl sqlite3 libjsoncpp tinyxml libsodium cpp-httplib
build_dep curl curl
build_dep sqlite sqlite3
build_dep jsoncpp libjsoncpp
build_dep tinyxml tinyxml
build_dep sodium libsodium
build_dep httplib cpp-httplib
build_dep googletest "" "$(dpkg-query -W -f='${Version}' googletest)"
echo "libraries ready in $((SECONDS - total_start)) s"

# The tests drive the Linux simulator, and the demo download is compared with the Linux
# program's.
# Built with the machine's own compiler, not the Windows one the recipes above export.
LINUX_BUILD="${LINUX_BUILD_DIR:-$ROOT/build}"
env -u CC -u CXX -u AR -u RANLIB cmake -S "$ROOT" -B "$LINUX_BUILD" -G Ninja >/dev/null
env -u CC -u CXX -u AR -u RANLIB cmake --build "$LINUX_BUILD" -j"$JOBS" \
    --target veyka-album veyka-site-sim

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DVEYKA_WIN_DEPS="$PREFIX" -DVEYKA_BUILD_GUI=OFF -DVEYKA_BUILD_TESTS=ON \
    -DVEYKA_WERROR="${WERROR:-ON}" -DVEYKA_LINUX_SITE_SIM="$LINUX_BUILD/bin/veyka-site-sim" \
    -DVEYKA_LINUX_ALBUM="$LINUX_BUILD/bin/veyka-album" >/dev/null
# Wine's own settings in the build tree, not in the user's home; made on the first run.
# One Wine server for the whole run, so that no test pays for starting it.
export WINEPREFIX="$BUILD_DIR/wine" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# One already running for this prefix does as well.
/usr/lib/wine/wineserver -p 2>/dev/null || true
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 || true
cmake --build "$BUILD_DIR" -j"$JOBS"
echo "windows build done in $((SECONDS - total_start)) s"

# Every test of ours runs as an emulated process here, on two cores; one that fails is run
# once more and its first failure stays in the log above the summary, so that a rare
# failure of the emulation's timing is seen without failing the run, and one that fails
# twice fails it.
(cd "$BUILD_DIR" && ctest --output-on-failure --repeat until-pass:2 -j"$JOBS" "$@")
echo "windows.sh done in $((SECONDS - total_start)) s"
