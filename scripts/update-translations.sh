#!/usr/bin/env bash
# Brings the window's texts into its translation catalogues (src/gui/i18n/*.ts): texts new
# in the sources are added unfinished, texts gone from them are dropped, translations kept.
# Fill in each unfinished entry (Qt Linguist, or the <translation> element by hand) and
# build: the catalogues are compiled into the program. The test gui_translations fails
# while an entry is unfinished.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

LUPDATE="$(command -v lupdate || true)"
[[ -x "$LUPDATE" ]] || LUPDATE=/usr/lib/qt6/bin/lupdate
if [[ ! -x "$LUPDATE" ]]; then
    echo "lupdate not found: install qt6-l10n-tools" >&2
    exit 1
fi
cd "$ROOT"
# -locations none keeps the catalogues free of line numbers, so that an edit elsewhere in
# a file does not touch them.
"$LUPDATE" -no-obsolete -locations none src/gui \
    -ts src/gui/i18n/veyka_zh_CN.ts src/gui/i18n/veyka_en.ts
