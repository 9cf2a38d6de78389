# Tables through the command line: their constructors' errors and values
# (`--eval`), what realization keeps (`--realize`) and their cell grids
# (`--cellgrid`). Each case's source is written into the build tree.
function(table_case mode name source expected)
  cli_case(table ${mode} ${name} "${source}" "${expected}")
endfunction()
function(table_error name source message at)
  cli_error(table ${name} "${source}" "${message}" ${at} ${ARGN})
endfunction()

table_error(columns-zero [=[#table(columns: 0)]=] "number must be positive" 17)
table_error(inset-string [=[#table(inset: "a")]=]
  "expected relative length, dictionary, array, or function, found string" 15)
table_error(inset-auto [=[#table(inset: auto)]=]
  "expected relative length, dictionary, array, or function, found auto" 15)
# The named arguments are read before the children: the inset's error alone.
table_error(inset-before-children [=[#table(inset: "a", grid.cell[x])]=]
  "expected relative length, dictionary, array, or function, found string" 15)
table_error(grid-header-child [=[#table(grid.header[x])]=]
  "cannot use `grid.header` as a table header" 8 "use `table.header` instead")
table_error(grid-footer-child [=[#table(grid.footer[x])]=]
  "cannot use `grid.footer` as a table footer" 8 "use `table.footer` instead")
table_error(grid-cell-child [=[#table(grid.cell[x])]=]
  "cannot use `grid.cell` as a table cell" 8 "use `table.cell` instead")
table_error(integer-child [=[#table(1)]=] "expected content, found integer" 8)
table_error(cell-x-negative [=[#table.cell(x: -1)[a]]=] "number must be at least zero" 16)
table_error(cell-x-float [=[#table.cell(x: 2.5)[a]]=] "expected integer or auto, found float" 16)
table_error(cell-colspan-zero [=[#table.cell(colspan: 0)[a]]=] "number must be positive" 22)
table_error(cell-stroke-auto [=[#table.cell(stroke: auto)[a]]=]
  "expected length, color, gradient, tiling, dictionary, stroke, or none, found auto" 21)
table_error(header-level-large [=[#table.header(level: 4294967296)[a]]=] "number too large" 22)
table_error(header-level-float [=[#table.header(level: 1.5)[a]]=] "expected integer, found float" 22)
table_error(footer-holds-header [=[#table.footer(table.header[a])]=]
  "cannot place a table header within another header or footer" 15)
table_error(header-holds-grid-header [=[#table.header(grid.header[a])]=]
  "cannot place a grid header within another header or footer" 15)
table_error(footer-holds-footer [=[#table.footer(table.footer[a])]=]
  "cannot place a table footer within another footer or header" 15)
table_error(header-grid-hline [=[#table.header(grid.hline())]=]
  "cannot use `grid.hline` as a table line" 15 "use `table.hline` instead")
table_error(footer-level [=[#table.footer(level: 2)]=] "unexpected argument: level" 15)
table_error(hline-horizon [=[#table.hline(position: horizon)]=]
  "expected `top` or `bottom`, found horizon" 24)
table_error(vline-center [=[#table.vline(position: center)]=]
  "expected `start`, `left`, `right`, or `end`, found center" 24)
table_error(hline-end-zero [=[#table.hline(end: 0)]=] "number must be positive" 19)
# Grids refuse the table's elements the same way.
table_error(grid-table-cell [=[#grid(table.cell[a])]=]
  "cannot use `table.cell` as a grid cell" 7 "use `grid.cell` instead")
table_error(grid-table-header [=[#grid(table.header[a])]=]
  "cannot use `table.header` as a grid header" 7 "use `grid.header` instead")
table_error(grid-table-footer [=[#grid(table.footer[a])]=]
  "cannot use `table.footer` as a grid footer" 7 "use `grid.footer` instead")
table_error(grid-header-table-vline [=[#grid.header(table.vline())]=]
  "cannot use `table.vline` as a grid line" 14 "use `grid.vline` instead")
# Every failing child is reported, in argument order.
table_case(eval three-child-errors [=[#table((a: 1), (b: 2), grid.footer[x])]=]
  "^error: expected content, found dictionary\n  at document.qrl:1:8\n\nerror: expected content, found dictionary\n  at document.qrl:1:16\n\nerror: cannot use `grid.footer` as a table footer\n  at document.qrl:1:24\n  hint: use `table.footer` instead\n$")

table_case(eval columns-count [=[#table(columns: 3).columns]=] "raw\\(text: \"\\(auto, auto, auto\\)\"")
table_case(eval gutter-fills-missing
  [=[#table(gutter: 5pt, column-gutter: 2pt).column-gutter #table(gutter: 5pt, column-gutter: 2pt).row-gutter #table(gutter: 5pt).has("gutter")]=]
  "\\(0% \\+ 2pt,\\)[^\n]*\n[^\n]*\n[^\n]*\\(0% \\+ 5pt,\\)[^\n]*\n[^\n]*\n[^\n]*\"false\"")
table_case(eval string-child [=[#table("abc")]=] "table\\(children: \\(cell\\(body: \\[abc\\]\\),\\)\\)")
table_case(eval explicit-fill-differs [=[#(table(fill: none) == table())]=] "raw\\(text: \"false\"")
table_case(eval vline-left [=[#table.vline(position: left).position]=] "raw\\(text: \"left\"")

# A table is located and tagged, its defaults filled in from the styles.
table_case(realize tagged
  [=[#table([a])]=]
  "^tag\\(start: table\\)\ntable\\([^\n]*inset: 0% \\+ 5pt, align: auto, fill: none, stroke: 1pt \\+ black, children: \\(cell\\(body: \\[a\\]\\),\\)\\)\ntag\\(end\\)\n$")
table_case(realize inset-over-default "#set table(inset: (x: 20pt))\n#table[a]"
  "left: 0% \\+ 20pt,\n  top: 0% \\+ 5pt,\n  right: 0% \\+ 20pt,\n  bottom: 0% \\+ 5pt,\n")
table_case(realize stroke-keeps-thickness "#set table(stroke: red)\n#table[a]"
  "stroke: rgb\\(\"#ff4136\"\\), children")

table_case(cellgrid header-span-footer
  [=[#table(columns: 2, table.header[a][b], [c], table.cell(rowspan: 2)[d], [e], table.footer[f][g])]=]
  "^table 2 x 4\n0,0 cell 1x1 breakable body=a\n1,0 cell 1x1 breakable body=b\n0,1 cell 1x1 breakable body=c\n1,1 cell 1x2 breakable body=d\n0,2 cell 1x1 breakable body=e\n1,2 merged 1,1\n0,3 cell 1x1 breakable body=f\n1,3 cell 1x1 breakable body=g\nheader 0 1 level 1 long repeat\nfooter 3 4 repeat\n$")
table_case(cellgrid second-cell [=[#table(columns: 2, [a], table.cell(x: 0, y: 0)[b])]=]
  "^error: attempted to place a second cell at column 0, row 0\n  at document.qrl:1:25\n  hint: try specifying your cells in a different order\n$")
