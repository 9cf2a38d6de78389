#!/usr/bin/env bash
# The developer HTML view and the `--features` switch end to end: each case
# is a document, the arguments before and after its file, and the exit
# status, standard output and standard error it must give.
set -euo pipefail
compile="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
failures=0

# check NAME STATUS STDOUT STDERR SOURCE ARGS... (the file goes where `@` is;
# an expected output that starts with `~` is an extended regular expression)
check() {
  local name="$1" status="$2" stdout="$3" stderr="$4" source="$5"
  shift 5
  printf '%s' "$source" >"$out/$name.qrl"
  local args=() arg
  for arg in "$@"; do
    if [ "$arg" = @ ]; then args+=("$out/$name.qrl"); else args+=("$arg"); fi
  done
  local got=0
  "$compile" "${args[@]}" >"$out/$name.out" 2>"$out/$name.err" || got=$?
  local shown
  shown="$(cat "$out/$name.out")"
  if [ "${stdout:0:1}" = "~" ]; then
    [[ "$shown" =~ ${stdout:1} ]] && stdout="$shown"
  fi
  if [ "$got" != "$status" ] || [ "$shown" != "$stdout" ] ||
     [ "$(cat "$out/$name.err")" != "$stderr" ]; then
    echo "FAIL: $name (status $got)" >&2
    echo "  stdout: $(cat "$out/$name.out")" >&2
    echo "  stderr: $(cat "$out/$name.err")" >&2
    failures=$((failures + 1))
  fi
}

head='<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>'
tail='</body></html>'

check escapes 0 "$head"'<div title="a&amp;&quot;b">1 &lt; 2 &amp; <b>x</b></div>'"$tail" '' \
  '#html.elem("div", attrs: (title: "a&\"b"))[1 < 2 & #html.elem("b")[x]]' --features html --html @
check target 0 "$head<p>html</p>$tail" '' '#html.elem("p")[#context target()]' --features html --html @
check void 0 "$head<p>a<br>b<img src=\"x.png\"></p>$tail" '' \
  '#html.elem("p")[a\ b#html.elem("img", attrs: (src: "x.png"))]' --features html --html @
check void-body 1 '' $'error: HTML void element `br` may not have content\n  at document.qrl:1:2' \
  '#html.elem("br")[x]' --features html --html @
check raw-text 0 "$head<p><script>if (a < b) {}</script></p>$tail" '' \
  '#html.elem("script", "if (a < b) {}")' --features html --html @
check raw-text-closes 1 '' \
  $'error: HTML raw text element `script` may only hold text that cannot close it\n  at document.qrl:1:2' \
  '#html.elem("script", "</SCRIPT>")' --features html --html @
check raw-text-markup 1 '' \
  $'error: HTML raw text element `style` may only hold text that cannot close it\n  at document.qrl:1:2' \
  '#html.elem("style")[#html.elem("b")[x]]' --features html --html @
nested="$(printf '#html.elem("div")[%.0s' $(seq 80))x$(printf ']%.0s' $(seq 80))"
check nested 1 '' $'error: maximum layout depth exceeded\n  at document.qrl:1:1298\n  hint: try to reduce the amount of nesting in your layout' \
  "$nested" --features html --html @
check whole-document 0 '<!DOCTYPE html><html lang="en"><body>x</body></html>' '' \
  '#html.elem("html", attrs: (lang: "en"))[#html.elem("body")[x]]' --features html --html @
check title 0 '<!DOCTYPE html><html><head><meta charset="utf-8"><title>A &amp; B</title></head><body><p>x</p></body></html>' '' \
  $'#set document(title: "A & B")\n#html.elem("p")[x]' --features html --html @
check ignored 0 "$head<div>a</div><p></p>$tail" $'warning: `frame` was ignored during HTML export\n  at document.qrl:2:2' \
  $'#html.elem("div")[a]\n#html.frame[b]' --features html --html @
check counter 0 "$head<p>2</p><p>2</p>$tail" '' \
  $'#let c = counter("c")\n#html.elem("p")[#c.step()#context c.final().first()]\n#html.elem("p")[#c.step()#context c.get().first()]' \
  --features html --html @
check typed 0 "$head<ul><li value=\"3\">x</li></ul>$tail" '' '#html.ul[#html.li(value: 3)[x]]' --features html --html @
check frame-layout 0 $'~^page 1: 595.28 x 841.89 pt, number 1\n(  tag [^\n]*\n)*  text 70.87 [0-9.]+: "x" 11.00pt\n(  tag [^\n]*\n?)*$' '' \
  '#html.frame[#html.frame[x]]' --features html --layout @
check eval 0 'elem(tag: "p", attrs: (id: "x"))' '' '#html.elem("p", attrs: (id: "x"))' --features html --eval @
check no-feature-eval 1 '' $'error: unknown variable: html\n  at document.qrl:1:2' '#html' --eval @
check no-feature-pdf 1 '' $'error: unknown variable: html\n  at document.qrl:1:2' '#html' @ -o "$out/no-feature.pdf"
check no-feature-html 2 '' 'quorel-compile: --html needs --features html' '#html' --html @
check unknown-feature 2 '' 'quorel-compile: unknown feature `nope`' '#html' --features nope --eval @

[ "$failures" = 0 ]
