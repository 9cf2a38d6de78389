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

# The HTML rules of the library's elements (U+00A0 joins supplements and numbers).
nb=$'\u00a0'
check markup 0 "$head<h2>A</h2><p>Hi <strong>a</strong> <em>b</em></p>$tail" '' \
  $'= A\nHi *a* _b_' --features html --html @
check heading-levels 0 "$head<h6>a</h6><h5>b</h5><h2>1. c</h2>$tail" '' \
  $'#heading(level: 5)[a]\n#heading(offset: 2, depth: 2)[b]\n#heading(numbering: "1.")[c]' --features html --html @
check heading-deep 0 "$head<div role=\"heading\" aria-level=\"7\">x</div>$tail" \
  $'warning: heading of level 6 was transformed to <div role="heading" aria-level="7">, which is not supported by all assistive technology\n  at document.qrl:1:2\n  hint: HTML only supports <h1> to <h6>, not <h7>\n  hint: you may want to restructure your document so that it doesn\'t contain deep headings' \
  '#heading(level: 6)[x]' --features html --html @
check inline 0 "$head<p><span style=\"text-decoration: underline\">x</span> <mark>y</mark> <span style=\"font-variant-caps: all-small-caps\">z</span> <span style=\"font-variant-caps: all-small-caps\">w</span> <span style=\"display: inline-block\">v</span> <s>u</s><sub>1</sub><sup>2</sup></p>$tail" '' \
  $'#underline(stroke: 2pt, offset: 1pt)[x] #highlight(fill: red)[y] #smallcaps(all: true)[z] #[#set smallcaps(all: true); #smallcaps[w]] #box(fill: red)[v] #strike[u]#sub[1]#super[2]' \
  --features html --html @
check lists 0 "$head<ul><li>a</li><li>b</li></ul><ul><li><p>c</p></li><li><p>d</p></li></ul><ol reversed=\"reversed\" start=\"3\"><li>a</li><li>b</li></ol><ol><li value=\"5\">x</li></ol><dl><dt>T</dt><dd>D</dd></dl>$tail" '' \
  $'- a\n- b\n\n#list(tight: false)[c][d]\n\n#enum(reversed: true, start: 3)[a][b]\n\n5. x\n\n/ T: D' --features html --html @
check figure-quote 0 "$head<figure><p>X</p><figcaption>Figure${nb}1: C</figcaption></figure><figure><figcaption>Figure${nb}2: T</figcaption><p>Y</p></figure><blockquote cite=\"https://e.org\">Q</blockquote><p>— <a href=\"https://e.org\">E</a></p><p>“q”</p>$tail" '' \
  $'#figure([X], caption: [C])\n#figure([Y], caption: figure.caption(position: top)[T])\n#quote(block: true, attribution: link("https://e.org")[E])[Q]\n\n#quote[q]' \
  --features html --html @
table_out="<table><thead><tr><th>H</th><th>I</th></tr></thead><tbody><tr><td colspan=\"2\">b</td></tr><tr><th>J</th><th>K</th></tr></tbody><tfoot><tr><td>f</td><td>g</td></tr></tfoot></table><table><tr><td>a</td><td>b</td></tr><tr><th>c</th><th>d</th></tr></table>"
table_src='(columns: 2, table.header[H][I], table.cell(colspan: 2)[b], table.header[J][K], table.footer[f][g])
#table(columns: 2, [a], [b], table.header[c][d])'
check table 0 "$head$table_out$tail" '' "#table$table_src" --features html --html @
check table-gutter 0 "$head$table_out$tail" '' "#set table(gutter: 3pt)
#table$table_src" --features html --html @
printf '%s' 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==' |
  base64 -d >"$out/d.png"
check image 0 "$head<p><img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==\" alt=\"d\" style=\"image-rendering: pixelated; width: 50%; height: 56.69291338582677pt\"> <img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==\"></p>$tail" '' \
  $'#image("d.png", alt: "d", scaling: "pixelated", width: 50%, height: 2cm)\n#image("d.png", height: 1fr)' \
  --features html --html @ --file "d.png=$out/d.png"
check image-bad 1 '' $'error: unknown image format\n  at document.qrl:1:2' '#image(bytes("nope"))' --features html --html @
check ref 0 "$head<h2 id=\"intro\">1. Intro</h2><p>See <a href=\"#intro\">Section${nb}1</a>.</p>$tail" '' \
  $'#set heading(numbering: "1.")\n= Intro <intro>\nSee @intro.' --features html --html @
check position-link 0 "$head<p><a>x</a></p>$tail" $'warning: positional link was ignored during HTML export\n  at document.qrl:1:2' \
  '#link((page: 1, x: 0pt, y: 0pt))[x]' --features html --html @
check block 0 "$head<div>a</div><div></div>$tail" '' '#block[a]#block()' --features html --html @
check raw 0 "$head<pre><code data-lang=\"py\"><span style=\"color: #d73948\">def</span> <span style=\"color: #4b69c6\">f</span>()<span style=\"color: #d73948\">:</span><br>  <span style=\"color: #d73948\">pass</span></code></pre><p><code>x</code></p>$tail" '' \
  $'```py\ndef f():\n  pass\n```\n`x`' --features html --html @
check notes-outline 0 "$head<h2 id=\"loc-1\">A</h2><h3 id=\"loc-2\">B</h3><h2 id=\"loc-3\">C</h2><p>A<a id=\"loc-5\" href=\"#loc-22\"><sup>1</sup></a><a id=\"g\" href=\"#loc-25\"><sup>2</sup></a><a href=\"#loc-25\"><sup>2</sup></a></p><nav role=\"doc-toc\"><ol style=\"list-style-type: none\"><li><div><p><a href=\"#loc-1\">A</a></p><ol style=\"list-style-type: none\"><li><a href=\"#loc-2\">B</a></li></ol></div></li><li><a href=\"#loc-3\">C</a></li></ol></nav><section role=\"doc-endnotes\"><ol style=\"list-style-type: none\"><li id=\"loc-22\"><a href=\"#loc-5\"><sup>1</sup></a>F</li><li id=\"loc-25\"><a href=\"#g\"><sup>2</sup></a>G</li></ol></section>$tail" '' \
  $'= A\n== B\n= C\nA#footnote[F]#footnote[G] <g> #footnote(<g>)\n#outline(title: none)' --features html --html @
printf 'k:\n  type: book\n  title: T\n  author: Doe, Jane\n  date: 2020\n' >"$out/lib.yml"
check bib-apa 0 "$head<p>See (<a href=\"#loc-8\">Doe, 2020</a>).</p><section role=\"doc-bibliography\" class=\"hanging-indent\"><h2>Bibliography</h2><ul style=\"list-style-type: none\"><li id=\"loc-8\">Doe, J. (2020). <em>T</em>.</li></ul></section>$tail" '' \
  $'See @k.\n#bibliography("lib.yml", style: "apa")' --features html --html @ --file "lib.yml=$out/lib.yml"
check bib-ieee 0 "$head<p>See <a id=\"loc-4\" href=\"#loc-7\">[1]</a>.</p><section role=\"doc-bibliography\"><ul style=\"list-style-type: none\"><li id=\"loc-7\"><span class=\"prefix\"><a href=\"#loc-4\">[1]</a></span> J. Doe, <em>T</em>. 2020.</li></ul></section>$tail" '' \
  $'See @k.\n#bibliography("lib.yml", style: "ieee", title: none)' --features html --html @ --file "lib.yml=$out/lib.yml"
check ref-missing 1 '' $'error: label `<nope>` does not exist in the document\n  at document.qrl:1:1' '@nope' --features html --html @
check cite-missing 1 '' $'error: key `nope` does not exist in the bibliography\n  at document.qrl:1:2' \
  $'#cite(<nope>)\n#bibliography("lib.yml")' --features html --html @ --file "lib.yml=$out/lib.yml"
# A label two elements carry, or one that looks like a place, gives way to the place.
check anchors 0 "$head<h2>A</h2><h2>B</h2><h2 id=\"loc-3\">C</h2><p><a href=\"#loc-3\">c</a> <a href=\"#m\">m</a></p><span id=\"m\"></span>$tail" '' \
  $'= A <x>\n= B <x>\n= C <loc-9>\n#link(<loc-9>)[c] #link(<m>)[m] #metadata(1) <m>' --features html --html @

[ "$failures" = 0 ]
