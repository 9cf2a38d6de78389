// Pieces the preambles of the looks modern, micro and metropole share.
import { creditText, credits } from "../../credits";
import { diagramBody } from "../../shared/preamble";

/**
 * What the looks ask of the packages they import, besides the diagram package. The
 * application carries stand-in packages that provide exactly these calls:
 * - "@preview/shadowed:0.3.0": `shadow(blur:, spread:, fill:, radius:, dx:, dy:, body)`;
 * - "@preview/marginalia:0.3.1": `setup(inner: (far:, width:, sep:), outer: (far:, width:, sep:),
 *   top:, bottom:, book:, body)`, used as a show rule, and `note(side:, numbered:, body)`.
 */
export const PACKAGE_CONTRACT = "shadow, setup, note";

/** The headings and the paragraph: the same functions in every look. */
export const structureFunctions: readonly string[] = [
  "#let Section(body) = heading(level: 1, body)",
  "#let Subsection(body) = heading(level: 2, body)",
  "#let Subsubsection(body) = heading(level: 3, body)",
  "#let Subsubsubsection(body) = heading(level: 4, body)",
  "#let Paragraph(body) = par(body)",
];

/** The lines after the first of a preamble that follows a credited design. */
export function creditLines(look: "micro" | "metropole", paragraph: readonly string[]): string[] {
  return [
    "//",
    ...creditText(credits[look]).split("\n").map((line) => `// ${line}`),
    "//",
    ...paragraph.map((line) => `// ${line}`),
  ];
}

/**
 * Verbatim text in the look's `mono` face inside its `verbatim-box`: a string as one raw
 * block, formatted text as raw pieces that each show as their plain text.
 */
export const monoVerbatimFunctions: readonly string[] = [
  "// Formatted verbatim text comes as raw pieces: each shows as its plain text.",
  "#let VerbatimPieces(body) = verbatim-box({",
  "  set text(font: mono, size: 0.88em)",
  "  set par(justify: false, first-line-indent: 0pt)",
  "  show raw: it => it.text",
  "  align(left, body)",
  "})",
  "#let Verbatim(text) = if type(text) == str { verbatim-box(raw(text, block: true)) } else { VerbatimPieces(text) }",
];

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
