#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh [CTEST ARGS]             the normal build in build/
#   scripts/test.sh --sanitize [CTEST ARGS]  core, command line, simulator and their tests
#                                            with AddressSanitizer and UBSan, in build-asan/
# Warnings are errors in both builds (VEYKA_WERROR); WERROR=OFF turns that off.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
WERROR="${WERROR:-ON}"
if [[ "${1:-}" == "--sanitize" ]]; then
    shift
    BUILD_DIR="${SANITIZE_BUILD_DIR:-$ROOT/build-asan}"
    configure_and_build -DVEYKA_BUILD_TESTS=ON -DVEYKA_BUILD_GUI=OFF -DVEYKA_SANITIZE=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEYKA_WERROR="$WERROR"
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
else
    configure_and_build -DVEYKA_BUILD_TESTS=ON -DVEYKA_WERROR="$WERROR"
fi
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
