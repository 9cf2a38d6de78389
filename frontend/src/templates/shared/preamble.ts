// Preamble functions the templates share: the body of a diagram figure (every
// template's), and for the templates without looks figures, diagrams and tables
// without caption titles, verbatim text in a given face, and the plain text of a
// content value.
import { DIAGRAM_TEXT_SIZE } from "../../view/drawings";

/** The body of a diagram figure: its source under the diagram text size, with only the drawing functions in scope. */
export const diagramBody: readonly string[] = [
  "  {",
  `    set text(size: ${DIAGRAM_TEXT_SIZE})`,
  '    eval(source, mode: "markup", scope: (diagram: diagram, node: node, edge: edge))',
  "  },",
];

/** The plain text of a content value (its text, or its children's, else ""). */
export const PLAIN_TEXT =
  '#let plain-text(body) = if type(body) == str { body } else if body.has("text") { body.text } else if body.has("children") { body.children.map(plain-text).sum(default: "") } else { "" }';

/** Figures and diagrams with their caption only; tables with cells inset 8pt by 4pt, no lines, shaded even rows and a repeated header. */
export const captionlessFigures: readonly string[] = [
  "#let Figure(path, caption, width: auto) = figure(image(path, width: width), caption: caption)",
  "#let Diagram(source, caption) = figure(",
  "  kind: image,",
  ...diagramBody,
  "  caption: caption,",
  ")",
  "// Cells inset 8pt by 4pt without lines, the even rows after the header shaded, the header on every page.",
  "#let Table(columns: 1, width: auto, caption: [], header: none, ..cells) = {",
  "  let head = if header == none { () } else { (table.header(repeat: true, ..header),) }",
  "  let shaded(x, y) = {",
  "    let row = if header == none { y + 1 } else { y }",
  '    if row > 0 and calc.even(row) { rgb("#efefef") } else { none }',
  "  }",
  "  let grid = table(columns: columns, inset: (x: 8pt, y: 4pt), stroke: none, fill: shaded, ..head, ..cells.pos())",
  "  figure(",
  "    kind: table,",
  "    if width == auto { grid } else { block(width: width, grid) },",
  "    caption: caption,",
  "  )",
  "}",
];

/** Verbatim blocks in the face `face` (a name bound by the preamble), in a light grey box. */
export function verbatimFunctions(face: string, size = "1em"): string[] {
  return [
    "#let verbatim-box(body) = block(width: 100%, inset: 6pt, fill: luma(245), {",
    `  set text(font: ${face}, size: ${size}, ligatures: false)`,
    `  show raw: set text(font: ${face}, ligatures: false)`,
    "  body",
    "})",
    "// Formatted verbatim text comes as raw pieces: each shows as its plain text.",
    "#let VerbatimPieces(body) = verbatim-box({",
    "  set par(justify: false, first-line-indent: 0pt)",
    "  show raw: it => it.text",
    "  align(left, body)",
    "})",
    "#let Verbatim(text) = if type(text) == str { verbatim-box(raw(text, block: true)) } else { VerbatimPieces(text) }",
  ];
}

/** The block functions that are the same in these templates. */
export const plainBlockFunctions: readonly string[] = [
  "#let EnumerationList(..items) = enum(..items.pos())",
  "#let DescriptionList(..items) = terms(..items.pos())",
  "#let Footnote(body) = footnote(body)",
  "// A margin note is a footnote.",
  "#let Marginnote(body) = footnote(body)",
  "#let InlineQuote(body) = quote(body)",
  "#let EmptyLine() = v(1em)",
  "#let PageBreak() = pagebreak(weak: true)",
  "#let Space() = h(1em)",
  "#let Bibliography(path) = bibliography(path)",
  '#let QuorelCode(code) = eval(code, mode: "markup")',
  '#let QuorelBlock(code) = eval(code, mode: "markup")',
];
