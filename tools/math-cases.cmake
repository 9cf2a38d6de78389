# The math elements through the command line: their constructors' errors and
# values (`--eval`) and what set rules leave on an equation (`--realize`).
# Each case's source is written into the build tree.
function(math_case mode name source expected)
  cli_case(math ${mode} ${name} "${source}" "${expected}")
endfunction()
function(math_error name source message at)
  cli_error(math ${name} "${source}" "${message}" ${at} ${ARGN})
endfunction()
# A value shown by the document: as text, or as a raw block of the code language.
function(math_value name source value)
  string(REGEX REPLACE "([][().|*+?^$])" "\\\\\\1" value "${value}")
  math_case(eval ${name} "${source}" "^sequence\\((\\[${value}\\]|raw\\(text: \"${value}\")")
endfunction()

# Scaled delimiters: the arguments of lr joined by commas; mid needs a body.
math_case(eval lr-joins-arguments [=[#repr($lr(a, b, c)$.body.body)]=]
  "\\[sequence\\(\\[a\\], \\[,\\], \\[b\\], \\[,\\], \\[c\\]\\)\\]")
math_case(eval lr-empty [=[#repr(math.lr().body)]=] "^sequence\\(\\[\\[\\]\\], \\[ \\]\\)\n$")
math_error(mid-without-body [=[#math.mid()]=] "missing argument: body" 2)
math_error(lr-size-string [=[#math.lr(size: "x")[a]]=] "expected relative length, found string" 16)

# Accents: written characters become combining marks; one character only.
math_case(eval accent-normalised
  [=[#repr(math.accent([x], "^").accent) #repr(math.accent([x], "a").accent) #repr(math.accent([x], "\u{2194}\u{fe0e}").accent)]=]
  "^sequence\\(\\[\"\\\\u{302}\"\\], \\[ \\], \\[\"a\"\\], \\[ \\], \\[\"\\\\u{20e1}\"\\]")
math_error(accent-two-chars [=[#math.accent([x], "ab")]=] "expected exactly one character" 19)
math_error(accent-empty [=[#math.accent([x], "")]=] "expected exactly one character" 19)
math_error(accent-content [=[#math.accent([x], [y])]=] "expected a single-codepoint symbol" 19)
math_error(accent-none [=[#math.accent([x], none)]=] "expected a single-codepoint symbol" 19)
math_error(accent-integer [=[#math.accent([x], 1)]=] "expected string or content, found integer" 19)
math_error(accent-missing [=[#math.accent([x])]=] "missing argument: accent" 2)
math_error(accent-named-base [=[#math.accent(base: [x])]=]
  "the argument `base` is positional" 14 "try removing `base:`")

# Callable accent symbols; a symbol that names no function shows its call.
math_value(accent-symbol-call [=[#repr($arrow(x)$.body == $accent(x, arrow)$.body)]=] "true")
math_error(accent-function-extra [=[$hat(x, y)$]=] "unexpected argument" 9)
math_error(accent-function-size [=[$hat(x, size: #1)$]=] "expected relative length, found integer" 16)
math_case(eval symbol-not-callable [=[$alpha(x)$]=]
  "body: sequence\\(\\[α\\], lr\\(body: sequence\\(\\[\\(\\], \\[x\\], \\[\\)\\]\\)\\)\\)")

# Cancel: unset fields, the angle's kinds.
math_value(cancel-length-unset [=[#repr(math.cancel[x].has("length"))]=] "false")
math_error(cancel-angle-string [=[#math.cancel(angle: "x")[x]]=]
  "expected angle, function, or auto, found string" 21)
math_value(cancel-angle-read [=[#repr(math.cancel(angle: 45deg)[x].angle)]=] "45deg")

# Attachments: none is not unset; counts are integers from zero.
math_value(attach-none-differs [=[#repr(math.attach([x], t: none) == math.attach([x]))]=] "false")
math_error(attach-no-base [=[#math.attach()]=] "missing argument: base" 2)
math_error(primes-negative [=[#math.primes(-1)]=] "number must be at least zero" 14)
math_error(primes-float [=[#math.primes(1.5)]=] "expected integer, found float" 14)
math_case(realize attach-rule-order "#set math.attach(tr: [a], b: [c])\n$x$"
  "inline\\(\\)[^\n]*\\) with \\[attach\\.b: [^\n]*, attach\\.tr: ")

# Fractions and binomials.
math_error(frac-no-denom [=[#math.frac([a])]=] "missing argument: denom" 2)
math_error(frac-named-denom [=[#math.frac([a], denom: [b])]=]
  "the argument `denom` is positional" 17 "try removing `denom:`")
math_error(frac-style-unknown [=[#math.frac([a], [b], style: "diagonal")]=]
  [=[expected "vertical", "skewed", or "horizontal"]=] 29)
math_value(frac-style-last
  [=[#repr(math.frac([a], [b], style: "skewed", ..arguments(style: "horizontal")).style)]=]
  [=["horizontal"]=])
math_value(frac-slash-equals-call [=[#repr($(a)/b$.body == $frac(a, b)$.body)]=] "true")
math_error(binom-named-lower [=[#math.binom([n], lower: [k])]=] "missing argument: lower" 2)
math_value(binom-lower-list [=[#repr(math.binom([n], [a], [b]).lower.len())]=] "2")

# Roots and marks over and under.
math_error(root-no-radicand [=[#math.root([x])]=] "missing argument: radicand" 2)
math_error(root-integer-radicand [=[#math.root(1, [x])]=] "expected content, found integer" 12)
math_value(root-none-index [=[#repr(math.root(none, [x]).has("index"))]=] "true")
math_error(sqrt-extra [=[$sqrt(x, y)$]=] "unexpected argument" 10)
math_error(overbrace-integer [=[#math.overbrace([x], 1)]=] "unexpected argument" 22)
# Entry points that read their own arguments take strings as content too.
math_case(eval content-from-strings
  [=[#repr(math.lr("a").body) #repr(math.binom("n", "k").lower) #repr($sqrt("x")$.body.radicand)]=]
  "^sequence\\(\\[\\[a\\]\\], \\[ \\], \\[\\(\\[k\\],\\)\\], \\[ \\], \\[\\[x\\]\\]")
math_case(eval style-of-string [=[$bold("x")$]=] "body: styled\\(child: \\[x\\]")

# Matrix delimiters: one character and its partner, or an array of two.
math_error(delim-invalid [=[#math.mat(delim: "a")]=] [=[invalid delimiter: "a"]=] 18)
math_error(delim-three [=[#math.mat(delim: ("(", "[", ")"))]=] "expected 2 delimiters, found 3" 18)
math_error(delim-none-given [=[#math.mat(delim: ())]=] "expected 2 delimiters, found 0" 18)
math_error(delim-two-chars [=[#math.mat(delim: "ab")]=] "expected exactly one character" 18)
math_error(delim-integer [=[#math.mat(delim: 1)]=]
  "expected array, none, symbol, or string, found integer" 18)
math_case(eval delim-pairs
  [=[#repr(math.mat(delim: ")").delim) #repr(math.mat(delim: "⟨").delim) #repr(math.mat(delim: ("(", none)).delim) #repr(math.mat(delim: none).delim)]=]
  "^sequence\\(\n  \\[\\(\"\\)\", \"\\(\"\\)\\],\n  \\[ \\],\n  \\[\\(\"⟨\", \"⟩\"\\)\\],\n  \\[ \\],\n  \\[\\(\"\\(\", none\\)\\],\n  \\[ \\],\n  \\[\\(none, none\\)\\],")

# Augmentation: the bare integer reads back as given, a dictionary in full.
math_value(augment-integer [=[#repr(math.mat(augment: 2).augment)]=] "2")
math_value(augment-negative [=[#repr(math.mat(augment: -1).augment)]=] "-1")
math_value(augment-hline [=[#repr(math.mat(augment: (hline: 1)).augment)]=]
  "(hline: (1,), vline: (), stroke: auto)")
math_value(augment-empty [=[#repr(math.mat(augment: (:)).augment)]=]
  "(hline: (), vline: (), stroke: auto)")
math_error(augment-auto-stroke [=[#math.mat(augment: (stroke: auto))]=]
  "expected length, color, gradient, tiling, dictionary, or stroke, found auto" 20)
math_error(augment-float-offset [=[#math.mat(augment: (hline: (1, 2.5)))]=]
  "expected integer, found float" 20)
math_value(augment-other-key [=[#repr(math.mat(augment: (vline: 1, color: red)).augment)]=] "1")
math_error(augment-string [=[#math.mat(augment: "2")]=]
  "expected integer, dictionary, or none, found string" 20)
math_value(augment-beyond [=[#repr(math.mat((1, 2, 3), augment: 10).augment)]=] "10")

# Rows: arrays padded to the widest; loose items form one row.
math_value(rows-padded [=[#repr(math.mat((1, 2), (3,)).rows.map(r => r.len()))]=] "(2, 2)")
math_value(rows-none [=[#repr(math.mat().rows)]=] "((),)")
math_error(rows-loose-item [=[#math.mat((1,), 2)]=] "expected array, found integer" 17)
math_value(rows-one [=[#repr(math.mat(1, 2, 3).rows.len())]=] "1")
math_value(rows-markup [=[#repr($mat(1, 2; 3, 4)$.body.rows)]=] "(([1], [2]), ([3], [4]))")
math_error(rows-too-many-cells [=[#math.mat(..range(1100).map(i => (i,)), range(1100))]=]
  "matrix is too large (at most 1048576 cells)" 2)
math_value(rows-million [=[#repr(math.mat(..range(1000).map(i => range(1000))).rows.len())]=] "1000")

# Gaps: `gap` fills the gaps not given and is no field itself.
math_case(eval gap-shorthand
  [=[#repr(math.mat(gap: 1em, column-gap: 2em).row-gap) #repr(math.mat(gap: 1em, column-gap: 2em).column-gap)]=]
  "^sequence\\(\\[0% \\+ 1em\\], \\[ \\], \\[0% \\+ 2em\\]")
math_error(gap-not-a-field [=[#math.mat(gap: 1em).gap]=] [=[mat does not have field "gap"]=] 21)
math_case(realize gap-in-set-rule "#set math.mat(gap: 1em, row-gap: 2em)\n$mat(1)$"
  "inline\\(\\)[^\n]*\\) with \\[mat\\.row-gap: 2(\\.0)?em, mat\\.column-gap: 1(\\.0)?em, ")
math_error(align-vertical [=[#set math.mat(align: top)]=]
  "expected `start`, `left`, `center`, `right`, or `end`, found top" 22)

# Vectors and cases: every entry content, all failures reported.
math_case(eval vec-two-errors [=[#math.vec(1, 2)]=]
  "^error: expected content, found integer\n  at document.qrl:1:11\n\nerror: expected content, found integer\n  at document.qrl:1:14\n$")
math_value(vec-entries [=[#repr(math.vec([a], none, "b").children.len())]=] "3")
math_error(vec-array [=[#math.vec((1, 2))]=] "expected content, found array" 11)
math_error(cases-align [=[#math.cases(align: left)[a]]=] "unexpected argument: align" 13)
math_error(cases-reverse-integer [=[#set math.cases(reverse: 1)]=] "expected boolean, found integer" 26)
math_value(vec-gap-ratio [=[#repr(math.vec(gap: 50%).gap)]=] "50% + 0pt")
