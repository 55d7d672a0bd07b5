#!/usr/bin/env bash
# The window's sources compiled by the Windows compiler against Qt's headers, so that
# nothing Linux-only creeps into them. Syntax only: Debian has Qt's headers but no Qt built
# for Windows to link with, and those headers are configured for Linux, so this checks the
# window's own code, not how Qt itself builds for Windows.
#   gui_sources_test.sh COMPILER QT_HEADERS SOURCE_DIR VERSION APP_ID [INCLUDE_DIR...]
# The INCLUDE_DIRs are those of the Windows libraries the core's headers name (libcurl).
set -euo pipefail
compiler="$1" qt="$2" source="$3" version="$4" app_id="$5"
shift 5

flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wno-unused-parameter -Werror
    -DUNICODE -D_UNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN -DVEYKA_APP_VERSION="\"$version\"" -DVEYKA_APP_ID="\"$app_id\""
    -I"$source/src/gui" -I"$source/src/frontend"
    -I"$source/src/core" -isystem "$qt")
# CMake hands a list over as one word with ";" between its items.
for list in "$@"; do
    IFS=';' read -r -a dirs <<<"$list"
    for dir in "${dirs[@]}"; do [[ -n "$dir" ]] && flags+=(-isystem "$dir"); done
done
for module in "$qt"/Qt*/; do flags+=(-isystem "$module"); done

mapfile -t sources < <(find "$source/src/gui" -name '*.cpp' | sort)
failed=()
for file in "${sources[@]}"; do
    "$compiler" "${flags[@]}" "$file" || failed+=("${file#"$source"/}")
done
if ((${#failed[@]})); then
    printf 'does not compile for Windows: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "${#sources[@]} sources of the window compile for Windows"
