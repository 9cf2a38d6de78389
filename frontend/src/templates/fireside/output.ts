// The letter's output: its preamble and the format writers of its formats.
import type { FormatEntry, OutputSection } from "../../editor/template";
import { formats as documentFormats } from "../document/output";
import { commonFunctions } from "../document/looksBasic";
import { credits } from "../credits";
import { fontFiles } from "../fonts";
import { templateOutput } from "../document/derivedTemplate";
import { preambleComments } from "../shared/output";
import { mitLicence } from "../shared/licences";

/** No code, colour or font formats. */
export const formats: readonly FormatEntry[] = documentFormats.filter(
  (format) => format.group !== "code" && format.group !== "color" && format.group !== "font",
);

const MIT = mitLicence("2024 the authors of fireside");

const ADAPTATION = [
  "The letter follows the fireside package (version 1.0.0): a warm page, the sender's",
  "name in large letters with the sender's details at its right, the recipient's",
  "details under it, and a short letter set a little above the middle of the page.",
  "It is written anew for this program; its licence follows.",
];

const lines = [
  ...preambleComments("fireside", credits.fireside, [ADAPTATION, MIT]),
  "",
  '#set page(fill: rgb("f4f1eb"), margin: 2.1cm)',
  '#set text(font: ("Hanken Grotesk",), size: 11pt, weight: "medium")',
  "#set par(spacing: 2em)",
  "",
  "// The header: the name large and bold at the left, the sender's details at the right,",
  "// the recipient's under them. When header and letter fit on the page, the free space is",
  "// divided r : vertical-center-level above and below the letter, r being the share of",
  "// the page they fill, so that a short letter sits above the middle.",
  "#let Letter(title: none, from-details: none, to-details: none, vertical-center-level: 2, body) = {",
  "  let header = {",
  "    grid(",
  "      columns: (1fr, auto),",
  '      text(size: 44pt, weight: "bold", { set par(leading: 0.4em); title }),',
  '      align(right, pad(top: 1em, text(size: 10.2pt, weight: "regular", fill: rgb("4d4d4d"), from-details))),',
  "    )",
  "    v(44pt)",
  '    text(size: 9.2pt, weight: "regular", to-details)',
  "    v(44pt)",
  "  }",
  "  layout(size => {",
  "    let both = measure(block(width: size.width, { header; body })).height",
  "    if both > size.height {",
  "      header",
  "      body",
  "    } else {",
  "      let r = both / size.height",
  "      grid(",
  "        rows: (auto, 1fr),",
  "        header,",
  "        block(height: 100%, { v(r * 1fr); body; v(vertical-center-level * 1fr) }),",
  "      )",
  "    }",
  "  })",
  "}",
  "",
  // Small capitals as the document template sets them: lower-case letters as capitals at 0.8em.
  ...commonFunctions.split("\n").slice(0, 4),
  "#let Paragraph(body) = par(body)",
  "#let ItemList(..items) = list(..items.pos())",
  "#let EnumerationList(..items) = enum(..items.pos())",
];

export const preamble = lines.join("\n") + "\n";

/** Hanken Grotesk: regular, medium, bold and extra bold, each upright and italic, and its licence. */
export const firesideFonts: readonly string[] = [
  "HankenGrotesk-Regular.ttf",
  "HankenGrotesk-Italic.ttf",
  "HankenGrotesk-Medium.ttf",
  "HankenGrotesk-MediumItalic.ttf",
  "HankenGrotesk-Bold.ttf",
  "HankenGrotesk-BoldItalic.ttf",
  "HankenGrotesk-ExtraBold.ttf",
  "HankenGrotesk-ExtraBoldItalic.ttf",
  "OFL.txt",
].map((name) => fontFiles[name]);

const base = templateOutput(preamble, firesideFonts);
const classes = new Set(formats.map((format) => format.class));

export const output: OutputSection = {
  ...base,
  formats: Object.fromEntries(Object.entries(base.formats).filter(([name]) => classes.has(name))),
};
