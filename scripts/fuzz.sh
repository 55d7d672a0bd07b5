#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time, one after
# another at the lowest priority, on the stored corpus (tests/fuzz/corpus/<target>/).
# New inputs go to a work folder; with --merge the ones that add coverage are merged into
# the stored corpus, which the test run replays.
#
#   scripts/fuzz.sh [--merge] [SECONDS_PER_TARGET] [TARGET...]   (default 600 s, all)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

MERGE=0
if [[ "${1:-}" == "--merge" ]]; then
    MERGE=1
    shift
fi
SECONDS_PER_TARGET="${1:-600}"
shift || true
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=(make_file_name ini_document descriptor minisign site_answer)

install_packages
missing=()
for pkg in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$pkg")
done
if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi

BUILD_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEYKA_FUZZ=ON -DVEYKA_BUILD_GUI=OFF -DVEYKA_BUILD_TESTS=OFF >/dev/null
nice -n 19 cmake --build "$BUILD_DIR" -j2 $(printf -- '--target fuzz_%s ' "${TARGETS[@]}")

WORK="$BUILD_DIR/fuzz-work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for target in "${TARGETS[@]}"; do
    corpus="$ROOT/tests/fuzz/corpus/$target"
    mkdir -p "$WORK/$target" "$WORK/artifacts/$target"
    echo "== $target: $SECONDS_PER_TARGET s"
    start=$(date +%s)
    if ! nice -n 19 "$BUILD_DIR/fuzz/fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" \
        -timeout=20 -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$WORK/artifacts/$target/" "$WORK/$target" "$corpus" \
        >"$WORK/$target.log" 2>&1; then
        echo "   FINDING: see $WORK/$target.log and $WORK/artifacts/$target/"
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$WORK/$target.log" | sed 's/^/   /'
    echo "   ran $(($(date +%s) - start)) s"
    if ((MERGE)); then
        nice -n 19 "$BUILD_DIR/fuzz/fuzz_$target" -merge=1 -max_len=4096 "$corpus" "$WORK/$target" \
            >>"$WORK/$target.log" 2>&1
        echo "   corpus: $(find "$corpus" -type f | wc -l) inputs"
    fi
done
exit $status
