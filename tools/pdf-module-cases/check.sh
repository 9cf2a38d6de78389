#!/usr/bin/env bash
# The pdf module end to end: a file given with --file is attached to the PDF
# with its bytes, one file attached under two spellings of its path fails at
# the second call, and artifacts lay out exactly like their bodies.
set -euo pipefail
compile="$1"
cases="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
cd "$cases"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$compile" attach.qrl -o "$out/attach.pdf" --file media/data.csv=media/data.csv
qpdf --check "$out/attach.pdf" >/dev/null || fail "qpdf --check"
list="$(pdfdetach -list "$out/attach.pdf")"
[ "$list" = $'1 embedded files\n1: media/data.csv' ] || fail "attachment list: $list"
pdfdetach -save 1 -o "$out/saved.csv" "$out/attach.pdf"
cmp -s "$out/saved.csv" media/data.csv || fail "attached bytes differ"

if "$compile" attach-twice.qrl -o "$out/twice.pdf" --file media/data.csv=media/data.csv \
    2>"$out/twice.err"; then
  fail "a file attached twice was accepted"
fi
[ "$(cat "$out/twice.err")" = $'error: attempted to attach file media/data.csv twice\n  at document.qrl:2:2' ] ||
  fail "twice: $(cat "$out/twice.err")"

# The artifact's own tag markers aside.
"$compile" --layout block.qrl | grep -Ev '^ *tag (start|end) ' >"$out/block.txt"
"$compile" --layout artifact.qrl | grep -Ev '^ *tag (start|end) ' >"$out/artifact.txt"
cmp -s "$out/block.txt" "$out/artifact.txt" || fail "artifacts change the layout: $(diff "$out/block.txt" "$out/artifact.txt")"
# And they draw the same.
for name in block artifact; do
  "$compile" "$name.qrl" -o "$out/$name.pdf"
  pdftoppm -r 36 -singlefile "$out/$name.pdf" "$out/$name"
done
cmp -s "$out/block.ppm" "$out/artifact.ppm" || fail "artifacts change the drawing"
# Text in an artifact sits where the text alone does.
for name in text artifact-text; do
  "$compile" "$name.qrl" -o "$out/$name.pdf"
  pdftotext -bbox "$out/$name.pdf" - | grep "<word" >"$out/$name.words"
done
[ -s "$out/text.words" ] || fail "no words in text.pdf"
cmp -s "$out/text.words" "$out/artifact-text.words" ||
  fail "artifacts move their text: $(diff "$out/text.words" "$out/artifact-text.words")"
echo ok
