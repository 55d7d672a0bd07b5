#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh [CTEST ARGS]             the normal build in build/, with the packages'
#                                            hardening flags (dpkg-buildflags)
#   scripts/test.sh --sanitize [CTEST ARGS]  core, command line, simulator and their tests
#                                            with AddressSanitizer and UBSan, in build-asan/
#   scripts/test.sh --tsan [CTEST ARGS]      core, command line, simulator and their tests
#                                            with ThreadSanitizer, in build-tsan/
# Warnings are errors in every build (VEYKA_WERROR); WERROR=OFF turns that off.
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
elif [[ "${1:-}" == "--tsan" ]]; then
    shift
    BUILD_DIR="${TSAN_BUILD_DIR:-$ROOT/build-tsan}"
    configure_and_build -DVEYKA_BUILD_TESTS=ON -DVEYKA_BUILD_GUI=OFF -DVEYKA_SANITIZE_THREAD=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEYKA_WERROR="$WERROR"
    # A report fails the test that made it; the install checks have no threads of ours.
    export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp}"
    set -- -E '^install_' "$@"
else
    # With the packages' hardening flags, so that the tests run the programs as the packages
    # ship them and the package test sees lintian's hardening tags.
    configure_and_build -DVEYKA_BUILD_TESTS=ON -DVEYKA_WERROR="$WERROR" -DVEYKA_DPKG_BUILDFLAGS=ON
fi
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
