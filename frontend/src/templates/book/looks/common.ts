// Pieces the preambles of the book's looks share: the head with the credit and the
// licence of the adapted package, the plain box and the functions every look defines.
import { FLETCHER } from "../../../view/drawings";
import { creditText, credits } from "../../credits";
import { captionFunction, preambleHead } from "../../document/looksBasic";
import { mitLicence, mitNoAttributionLicence } from "../../shared/licences";
import { diagramBody } from "../../shared/preamble";

export type BookLookName = "latexy" | "orange" | "kao" | "ilm" | "lambda";

const MIT_0 = mitNoAttributionLicence("the authors of {work}");

const MIT = mitLicence("the authors of {work}");

const LICENCES: Readonly<Record<string, readonly string[]>> = { "MIT-0": MIT_0, MIT };

/** The licence text of an adapted package, its copyright holders named as the package's authors. */
export function licenceText(license: string, work: string): readonly string[] {
  const text = Object.hasOwn(LICENCES, license) ? LICENCES[license] : undefined;
  if (!text) throw new Error(`no licence text for ${license}`);
  return text.map((line) => line.replace("{work}", work));
}

const comment = (line: string): string => (line === "" ? "//" : `// ${line}`);

/**
 * The head of a look's preamble: the program and the look, the credit, how the look adapts
 * its package and, unless the look was written anew, the package's licence.
 */
export function bookHead(look: BookLookName, adaptation: readonly string[], withLicence: boolean): string[] {
  const credit = credits[look];
  const lines = [
    preambleHead(look).trimEnd(),
    "//",
    ...creditText(credit).split("\n").map(comment),
    "//",
    ...adaptation.map(comment),
  ];
  if (withLicence) lines.push("//", ...licenceText(credit.license, credit.template).map(comment));
  return lines;
}

export { FLETCHER };

/** The plain box, for the boxes a look does not style itself. */
export const bookBox: readonly string[] = [
  "// The plain box: numbered kinds step a counter of their own and print the name and the number.",
  "#let book-box(kind, name, body, numbered: true, fill: luma(245), stroke: none) = {",
  '  let count = counter("book-" + kind)',
  "  if numbered { count.step() }",
  "  block(width: 100%, inset: 0.7em, radius: 2pt, fill: fill, stroke: stroke, {",
  "    if numbered {",
  "      strong({ name; [ ]; context count.display(); [.] })",
  "      h(0.4em)",
  "    }",
  "    body",
  "  })",
  "}",
];

export const BOX_DEFAULTS: Readonly<Record<string, string>> = {
  Theorem: '#let Theorem(body) = book-box("theorem", [Theorem], body, stroke: 0.5pt)',
  Definition: '#let Definition(body) = book-box("definition", [Definition], body)',
  Example: '#let Example(body) = book-box("example", [Example], body)',
  Exercise: '#let Exercise(body) = book-box("exercise", [Exercise], body)',
  Tip: '#let Tip(body) = book-box("tip", [Tip], body, numbered: false, fill: rgb("#eef7ee"))',
  Note: '#let Note(body) = book-box("note", [Note], body, numbered: false, fill: none, stroke: (left: 2pt + black))',
};

/** The plain box and the six boxes, those the look styles itself replaced by its own lines. */
export function boxFunctions(own: Readonly<Record<string, readonly string[]>> = {}): string[] {
  return [
    ...bookBox,
    ...Object.entries(BOX_DEFAULTS).flatMap(([name, line]) => (Object.hasOwn(own, name) ? own[name] : [line])),
  ];
}

export { captionFunction };

/** A picture and a diagram as figures with the look's `Caption`. */
export const figureFunctions: readonly string[] = [
  "#let Figure(path, caption, width: auto, caption-title: none) = figure(",
  "  image(path, width: width),",
  "  caption: Caption(caption-title, caption),",
  ")",
  "#let Diagram(source, caption, caption-title: none) = figure(",
  "  kind: image,",
  ...diagramBody,
  "  caption: Caption(caption-title, caption),",
  ")",
];

/** A table whose caption stands above it and whose header repeats on every page; `cell` styles the body. */
export function tableFunction(options: { size?: string; stroke?: string; header?: string; fill?: string } = {}): string[] {
  const size = options.size ? [`    set text(size: ${options.size})`] : [];
  const header = options.header ?? "strong(it)";
  const fill = options.fill ? `, fill: ${options.fill}` : "";
  return [
    "#let Table(columns: 1, width: auto, caption-title: none, caption: [], header: none, ..cells) = {",
    "  let head = if header == none { () } else { (table.header(repeat: true, ..header),) }",
    "  let grid = {",
    ...size,
    `    show table.cell: it => if header != none and it.y == 0 { ${header} } else { it }`,
    `    table(columns: columns, stroke: ${options.stroke ?? "none"}${fill}, ..head, ..cells.pos())`,
    "  }",
    "  figure(",
    "    kind: table,",
    "    if width == auto { grid } else { block(width: width, grid) },",
    "    caption: Caption(caption-title, caption),",
    "  )",
    "}",
  ];
}

/** The headings and the paragraph. */
export const structureFunctions: readonly string[] = [
  "#let Section(body) = heading(level: 1, body)",
  "#let Subsection(body) = heading(level: 2, body)",
  "#let Subsubsection(body) = heading(level: 3, body)",
  "#let Subsubsubsection(body) = heading(level: 4, body)",
  "#let Paragraph(body) = par(body)",
];

/** Evaluated code, the small functions and the bibliography. */
export function smallFunctions(options: { smallCaps?: string; bibliography?: readonly string[] } = {}): string[] {
  return [
    ...(options.smallCaps !== undefined
      ? [options.smallCaps]
      : ["#let SmallCaps(body) = {", '  show regex("\\\\p{Ll}+"): it => text(size: 0.8em, upper(it))', "  body", "}"]),
    "#let EmptyLine() = v(1em)",
    "#let PageBreak() = pagebreak(weak: true)",
    "#let Space() = h(1em)",
    ...(options.bibliography ?? ["#let Bibliography(path) = bibliography(path)"]),
    '#let QuorelCode(code) = eval(code, mode: "markup")',
    '#let QuorelBlock(code) = eval(code, mode: "markup")',
  ];
}

/** Verbatim text in the look's `verbatim-box`, in the monospace `mono`. */
export const verbatimFunctions: readonly string[] = [
  "// Formatted verbatim text comes as raw pieces: each shows as its plain text.",
  "#let VerbatimPieces(body) = verbatim-box({",
  "  set text(font: mono)",
  "  set par(justify: false, first-line-indent: 0pt)",
  "  show raw: it => it.text",
  "  align(left, body)",
  "})",
  "#let Verbatim(text) = if type(text) == str { verbatim-box(raw(text, block: true)) } else { VerbatimPieces(text) }",
];

/** Lists of the language, with the look's list settings before them. */
export const listFunctions: readonly string[] = [
  "#let ItemList(..items) = list(..items.pos())",
  "#let EnumerationList(..items) = enum(..items.pos())",
  "#let DescriptionList(..items) = terms(..items.pos())",
];

export const inlineQuote = "#let InlineQuote(body) = quote(body)";

/** The block quotation with its attribution, kept with it. */
export const quoteFunction: readonly string[] = [
  "#let Quote(body, attribution: none) = {",
  "  let quoted = quote(block: true, attribution: attribution, body)",
  "  if attribution == none { quoted } else { block(breakable: false, quoted) }",
  "}",
];
