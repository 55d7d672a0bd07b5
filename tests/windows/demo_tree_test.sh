#!/usr/bin/env bash
# The demo account from the Linux simulator, downloaded by the Linux program and by the
# Windows one under Wine into folders with Chinese names: the two trees must be the same,
# names and bytes.
#   demo_tree_test.sh LINUX_PROGRAM SIMULATOR WINDOWS_PROGRAM WINE WORK_DIR
set -euo pipefail
linux_program="$1" simulator="$2" windows_program="$3" wine="$4" work="$5"

rm -rf "$work"
mkdir -p "$work/linux-program" "$work/windows-program"
# Each program keeps its settings and history beside itself.
cp "$linux_program" "$work/linux-program/veyka-album"
cp "$windows_program" "$work/windows-program/veyka-album.exe"

"$simulator" --port 0 >"$work/site.log" 2>&1 &
site_pid=$!
trap 'kill "$site_pid" 2>/dev/null || true' EXIT
site=""
for _ in $(seq 300); do
    site="$(sed -n 's/^listening on \(.*\)$/\1/p' "$work/site.log" | head -1)"
    [[ -n "$site" ]] && break
    sleep 0.1
done
[[ -n "$site" ]] || { echo "the simulator did not start" >&2; cat "$work/site.log" >&2; exit 1; }

# The save folder comes from each program's settings file, which holds UTF-8 whatever the
# code page of the machine.
save="下载测试/相册下载"
mkdir -p "$work/linux/$save" "$work/windows/$save"
printf '[main]\nsavepath=%s\n' "$work/linux/$save/" >"$work/linux-program/VeykaAlbum.cfg"
printf '[main]\nsavepath=%s\n' "Z:$work/windows/$save/" >"$work/windows-program/VeykaAlbum.cfg"

"$work/linux-program/veyka-album" --site "$site" --mode steady --quiet tolen0812
"$wine" "$work/windows-program/veyka-album.exe" --site "$site" --mode steady --quiet tolen0812

files="$(find "$work/linux/$save" -type f | wc -l)"
if ((files == 0)); then
    echo "the Linux program downloaded nothing" >&2
    exit 1
fi
# The demo account's own album names are Chinese too: the trees must hold such names.
if [[ -z "$(find "$work/windows/$save" -name '*春游*' -print -quit)" ]]; then
    echo "the Windows download has no album with a Chinese name" >&2
    exit 1
fi
if ! diff -r "$work/linux" "$work/windows"; then
    echo "the Windows program's download differs from the Linux one" >&2
    exit 1
fi
echo "demo account under Wine: $files files, the same names and bytes as on Linux"
