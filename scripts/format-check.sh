#!/usr/bin/env bash
# Fails when clang-format 14 would change any of the project's own C++ sources (src, tests,
# tools, bench; the fuzz corpus is data, not source) and names the files it would change.
#   scripts/format-check.sh          check
#   scripts/format-check.sh --fix    rewrite them in place
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

FORMAT="$(command -v clang-format-14 || command -v clang-format)"
if ! "$FORMAT" --version | grep -q "version 14\."; then
    echo "format-check: needs clang-format 14, found: $("$FORMAT" --version)" >&2
    exit 1
fi
mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
    'tools/*.cpp' 'tools/*.h' 'bench/*.cpp' 'bench/*.h' ':!:tests/fuzz/corpus/*')
if [[ "${1:-}" == "--fix" ]]; then
    "$FORMAT" -i "${sources[@]}"
    exit 0
fi
unformatted=()
for source in "${sources[@]}"; do
    "$FORMAT" --dry-run --Werror "$source" >/dev/null 2>&1 || unformatted+=("$source")
done
if ((${#unformatted[@]})); then
    echo "format-check: clang-format would change these (scripts/format-check.sh --fix):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "format-check: ${#sources[@]} sources formatted"
