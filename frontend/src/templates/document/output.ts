// The output of the document template's looks: format writers and block wrappers.
import type { FormatEntry, FormatWriter, OutputSection } from "../../editor/template";
import { fontClass, fontList, quorelFonts } from "../../output/fonts";
import { escapeQuorel, quorelString } from "../../output/quorel";
import { serverCompiler } from "../../shell/compile";

export const formats: readonly FormatEntry[] = [
  { class: "link", group: "link", value: "href" },
  { class: "bold", group: "bold" },
  { class: "italic", group: "italic" },
  { class: "underline", group: "underline" },
  { class: "strike", group: "strike" },
  { class: "subscript", group: "script" },
  { class: "superscript", group: "script" },
  { class: "highlight", group: "highlight" },
  { class: "smallcaps", group: "smallcaps", quorel: "SmallCaps" },
  { class: "code", group: "code", quorel: "Code" },
  { class: "size-larger", group: "size" },
  { class: "size-smaller", group: "size" },
  ...["red", "blue", "green", "orange", "gray"].map((c) => ({ class: `color-${c}`, group: "color" })),
  ...fontList.map((font) => ({ class: fontClass(font.id), group: "font" })),
];

const call =
  (name: string): FormatWriter =>
  (content) =>
    `#${name}[${content}];`;

/** A link: the address as a string literal, so that no character of it can end the string. */
export const linkWriter: FormatWriter = (content, href) => `#link(${quorelString(href ?? "")})[${content}];`;

export const formatWriters: Readonly<Record<string, FormatWriter>> = {
  link: linkWriter,
  bold: call("strong"),
  italic: call("emph"),
  underline: call("underline"),
  strike: call("strike"),
  subscript: call("sub"),
  superscript: call("super"),
  highlight: call("highlight"),
  smallcaps: call("SmallCaps"),
  code: call("Code"),
  "size-larger": call("text(size: 1.2em)"),
  "size-smaller": call("text(size: 0.8em)"),
  ...Object.fromEntries(["red", "blue", "green", "orange", "gray"].map((c) => [`color-${c}`, call(`text(fill: ${c})`)])),
  ...Object.fromEntries(fontList.map((font) => [fontClass(font.id), call(`text(font: ${quorelFonts(font.id)})`)])),
};

/** The beginning of every mark's label. */
const MARK_PREFIX = "wb-";

export const locate = {
  mark: (label: string): string => `#metadata(none) <${label}>`,
  // On the first page's foreground, not in the flow: boxes at the start of the text would
  // make a page of their own before a heading that starts a page (a weak page break).
  // One query finds the marks, in the order they were written: a link to each label of its
  // own costs a search of the document per block, seconds at a few hundred blocks.
  index: (labels: readonly string[]): string => {
    if (!labels.every((label) => label.startsWith(MARK_PREFIX))) throw new Error(`A mark's label must begin with "${MARK_PREFIX}".`);
    return [
      "#set page(foreground: context if here().page() == 1 {",
      `  for mark in query(metadata).filter((m) => m.has("label") and str(m.label).starts-with("${MARK_PREFIX}")) {`,
      "    place(top + left, box(width: 1pt, height: 1pt, link(mark.location(), box(width: 1pt, height: 1pt))))",
      "  }",
      "})",
    ].join("\n");
  },
};

/** An output section of a look, around its preamble. */
export function documentOutput(preamble: string): OutputSection {
  return {
    name: "Quorel",
    extension: ".qrl",
    escape: escapeQuorel,
    preamble,
    formats: formatWriters,
    align: (text, value) => `#align(${value})[${text}]`,
    float: (text, value) => `#place(${value}, float: true)[${text}]`,
    locate,
    compiler: serverCompiler,
  };
}
