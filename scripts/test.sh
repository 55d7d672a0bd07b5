#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh [CTEST ARGS]             the normal build in build/
#   scripts/test.sh --sanitize [CTEST ARGS]  core, command line, simulator and their tests
#                                            with AddressSanitizer and UBSan, in build-asan/
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
if [[ "${1:-}" == "--sanitize" ]]; then
    shift
    BUILD_DIR="${SANITIZE_BUILD_DIR:-$ROOT/build-asan}"
    configure_and_build -DVEYKA_BUILD_TESTS=ON -DVEYKA_BUILD_GUI=OFF -DVEYKA_SANITIZE=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
else
    configure_and_build -DVEYKA_BUILD_TESTS=ON
fi
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
