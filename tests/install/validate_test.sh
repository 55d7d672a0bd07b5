#!/usr/bin/env bash
# The desktop entry and the AppStream metadata pass their validators, and the bash
# completion offers the option values; skipped (77) when the validators or bash-completion
# are not installed.
#   validate_test.sh PACKAGING_DIR
set -euo pipefail
DIR="$1"
ID=example.veykasoft.VeykaAlbum
COMPLETION_LIB=/usr/share/bash-completion/bash_completion
if ! command -v desktop-file-validate >/dev/null || ! command -v appstreamcli >/dev/null ||
    [[ ! -r $COMPLETION_LIB ]]; then
    echo "desktop-file-validate, appstreamcli or bash-completion missing: skipped"
    exit 77
fi
# desktop-file-validate prints hints with a zero status; only errors and warnings fail.
out="$(desktop-file-validate "$DIR/$ID.desktop" 2>&1)" || { echo "$out" >&2; exit 1; }
if grep -qE "error|warning" <<<"$out"; then
    echo "$out" >&2
    exit 1
fi
appstreamcli validate --no-net "$DIR/$ID.metainfo.xml"

# What the completion offers after a few typed words.
complete_words() {
    bash -c 'source "$1"; source "$2"; shift 2
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _veyka_album; echo "${COMPREPLY[*]}"' _ "$COMPLETION_LIB" "$DIR/veyka-album.bash-completion" "$@"
}
check_completion() {
    local want="$1"
    shift
    local got
    got="$(complete_words "$@")"
    [[ "$got" == "$want" ]] || { echo "completion of '$*': '$got', not '$want'" >&2; exit 1; }
}
check_completion "--mode" veyka-album --mo
check_completion "cached steady direct" veyka-album -m ""
check_completion "on off" veyka-album --skip-downloaded=o
check_completion "--jobs" veyka-album --jo
