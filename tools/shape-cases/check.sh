#!/usr/bin/env bash
# Shapes end to end: each document draws one shape on a 100 × 100pt page
# with no margin; at 72 dpi a pixel is a point, so the colours are read
# where the shape must and must not be.
set -euo pipefail
compile="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

page='#set page(width: 100pt, height: 100pt, margin: 0pt)'

# The colour name of the pixel at (x, y) of a binary PPM.
pixel() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace(): pos += 1
    end = pos
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[pos:end]); pos = end
pos += 1
width = int(fields[1])
x, y = int(sys.argv[2]), int(sys.argv[3])
r, g, b = data[pos + 3 * (y * width + x):pos + 3 * (y * width + x) + 3]
names = {"white": (255, 255, 255), "red": (255, 65, 54), "blue": (0, 116, 217),
         "green": (46, 204, 64), "black": (0, 0, 0)}
near = [n for n, c in names.items() if max(abs(r - c[0]), abs(g - c[1]), abs(b - c[2])) < 12]
print(near[0] if near else f"rgb({r},{g},{b})")
PY
}

# draw NAME BODY then pairs of "x y colour".
draw() {
  local name="$1" body="$2"
  shift 2
  printf '%s\n%s\n' "$page" "$body" >"$out/$name.qrl"
  "$compile" "$out/$name.qrl" -o "$out/$name.pdf" 2>"$out/$name.err" ||
    fail "$name: $(cat "$out/$name.err")"
  [ ! -s "$out/$name.err" ] || fail "$name warned: $(cat "$out/$name.err")"
  pdftoppm -r 72 -singlefile "$out/$name.pdf" "$out/$name"
  while [ $# -gt 0 ]; do
    local seen
    seen="$(pixel "$out/$name.ppm" "$1" "$2")"
    [ "$seen" = "$3" ] || fail "$name at ($1, $2): $seen, not $3"
    shift 3
  done
}

draw circle '#circle(radius: 50pt, fill: red)' 50 50 red 2 2 white 97 97 white
draw polygon '#polygon(fill: blue, (0pt, 0pt), (100pt, 0pt), (0pt, 100pt))' \
  10 10 blue 90 90 white 60 20 blue
draw curve '#curve(fill: green, curve.line((100pt, 0pt)), curve.line((100pt, 100pt)), curve.close())' \
  90 10 green 10 90 white
# A rectangle holding a body is as large as the block it asks for.
draw rect '#rect(width: 50%, height: 40pt, fill: red)[]' 45 35 red 55 10 white 10 45 white
draw square '#square(size: 20pt, fill: blue)' 18 18 blue 25 5 white
draw ellipse '#ellipse(width: 100pt, height: 50pt, fill: green)' 50 25 green 2 2 white 50 60 white
# The default black stroke of 1pt, from the top-left corner.
draw line '#line(start: (0pt, 50pt), length: 100pt)' 50 50 black 50 40 white
draw path '#path(fill: blue, (0pt, 0pt), (100pt, 0pt), (100pt, 100pt))' 90 10 blue 10 90 white

# Insets taking up more than the whole width leave the body no room but
# keep it on the page.
for body in '#circle(inset: (x: 60%))[x]' '#rect(inset: 60%)[x]'; do
  printf '%s\n%s\n' "$page" "$body" >"$out/inset.qrl"
  "$compile" "$out/inset.qrl" -o "$out/inset.pdf" || fail "$body did not compile"
  [ "$(pdftotext "$out/inset.pdf" - | tr -d '\f\n ')" = x ] || fail "$body lost its body text"
done

# The layout shows each shape where its block put it: the line and the
# square below the rectangle, separated by the block spacing.
printf '%s\n%s\n' "$page" \
  '#rect(width: 50%, height: 40pt, fill: red)[]
#line(length: 100pt)
#square(size: 20pt, fill: blue)' >"$out/layout.qrl"
"$compile" --layout "$out/layout.qrl" >"$out/layout.txt"
expected='page 1: 100.00 x 100.00 pt, number 1
  shape 0.00 0.00: rect
  shape 0.00 53.20: line
  shape 0.00 66.40: rect'
[ "$(cat "$out/layout.txt")" = "$expected" ] || fail "layout: $(cat "$out/layout.txt")"
echo ok
