// The document settings of the document template's looks.
import type { Setting } from "../../editor/template";

const three = (n: number): string => (Math.round(n * 1000) / 1000).toFixed(3);

const SECTION_HEADER = [
  "context {",
  "  let before = query(heading.where(level: 1, outlined: true).before(here()))",
  "  let on = query(heading.where(level: 1, outlined: true)).filter((h) => h.location().page() == here().page())",
  "  let last = if before != () { before.last() } else if on != () { on.first() }",
  "  if last != none { align(right, text(size: 0.8em, last.body)) }",
  "}",
].join("\n");

const HEADERS: Record<string, string> = {
  none: "none",
  title: "context align(right, text(size: 0.8em, document.title))",
  section: SECTION_HEADER,
};

const LEADING: Record<string, string> = { normal: "0.65em", wide: "1em", double: "1.5em" };
const LINE_HEIGHT: Record<string, string> = { normal: "1.5", wide: "1.85", double: "2.35" };

export const paper: Setting = {
  attribute: "paper",
  label: "Paper",
  tab: "Page",
  byDefault: "A4",
  values: [
    { value: "a4", label: "A4" },
    { value: "us-letter", label: "Letter" },
    { value: "a5", label: "A5" },
  ],
  output: (v) => `#set page(paper: "${v}")`,
};

export const margins: Setting = {
  attribute: "margins",
  label: "Margins",
  tab: "Page",
  byDefault: "2.5 cm",
  values: ["1.5", "2", "2.5", "3"].map((v) => ({ value: v, label: `${v} cm` })),
  output: (v) => `#set page(margin: ${v}cm)`,
};

export const pageNumbers: Setting = {
  attribute: "page-numbers",
  label: "Page numbers",
  tab: "Page",
  byDefault: "Shown",
  values: [
    { value: "shown", label: "Shown" },
    { value: "hidden", label: "Hidden" },
  ],
  output: (v) => (v === "shown" ? '#set page(numbering: "1")' : "#set page(numbering: none)"),
};

export const orientation: Setting = {
  attribute: "orientation",
  label: "Orientation",
  tab: "Page",
  byDefault: "Portrait",
  values: [
    { value: "portrait", label: "Portrait" },
    { value: "landscape", label: "Landscape" },
  ],
  output: (v) => `#set page(flipped: ${v === "landscape"})`,
};

export const columns: Setting = {
  attribute: "columns",
  label: "Columns",
  tab: "Page",
  byDefault: "One",
  values: [
    { value: "1", label: "One" },
    { value: "2", label: "Two" },
  ],
  output: (v) => `#set page(columns: ${v})`,
};

export const header: Setting = {
  attribute: "header",
  label: "Header",
  tab: "Page",
  byDefault: "None",
  values: [
    { value: "none", label: "None" },
    { value: "title", label: "Title" },
    { value: "section", label: "Section" },
  ],
  output: (v) => `#set page(header: ${HEADERS[v]})`,
};

export const textSize: Setting = {
  attribute: "text-size",
  label: "Text size",
  tab: "Text",
  byDefault: "11 pt",
  values: ["10", "11", "12"].map((v) => ({ value: v, label: `${v} pt` })),
  output: (v) => `#set text(size: ${v}pt)`,
  css: (v) => `font-size: ${three(Number(v) / 11)}em;`,
};

export const lineSpacing: Setting = {
  attribute: "line-spacing",
  label: "Line spacing",
  tab: "Text",
  byDefault: "Normal",
  values: [
    { value: "normal", label: "Normal" },
    { value: "wide", label: "Wide" },
    { value: "double", label: "Double" },
  ],
  output: (v) => `#set par(leading: ${LEADING[v]})`,
  css: (v) => `line-height: ${LINE_HEIGHT[v]};`,
};

export const language: Setting = {
  attribute: "language",
  label: "Language",
  tab: "Text",
  byDefault: "English",
  values: [
    { value: "en", label: "English" },
    { value: "es", label: "Spanish" },
    { value: "de", label: "German" },
    { value: "fr", label: "French" },
    { value: "pt", label: "Portuguese" },
  ],
  output: (v) => `#set text(lang: "${v}")`,
};

export const justify: Setting = {
  attribute: "justify",
  label: "Justification",
  tab: "Text",
  byDefault: "Ragged",
  values: [
    { value: "ragged", label: "Ragged" },
    { value: "justified", label: "Justified" },
  ],
  output: (v) => `#set par(justify: ${v === "justified"})`,
  css: (v) => (v === "justified" ? "text-align: justify; hyphens: auto;" : "text-align: left;"),
};

export const listNumbering: Setting = {
  attribute: "list-numbering",
  label: "Numbered lists",
  tab: "Text",
  byDefault: "1. 2. 3.",
  values: [
    { value: "1.", label: "1. 2. 3." },
    { value: "1)", label: "1) 2) 3)" },
    { value: "a)", label: "a) b) c)" },
    { value: "i.", label: "i. ii. iii." },
  ],
  output: (v) => `#set enum(numbering: "${v}")`,
};

export const citationStyle: Setting = {
  attribute: "citation-style",
  label: "Citations",
  tab: "Text",
  byDefault: "IEEE",
  values: [
    { value: "ieee", label: "IEEE" },
    { value: "vancouver", label: "Vancouver" },
    { value: "apa", label: "APA" },
    { value: "chicago-author-date", label: "Chicago" },
    { value: "harvard-cite-them-right", label: "Harvard" },
    { value: "mla", label: "MLA" },
  ],
  output: (v) => `#set bibliography(style: "${v}")`,
};

/** The settings of the look basic; modern uses them without margins and columns. */
export const parameters: readonly Setting[] = [
  paper,
  margins,
  pageNumbers,
  orientation,
  columns,
  header,
  textSize,
  lineSpacing,
  language,
  justify,
  listNumbering,
  citationStyle,
];

export const modernParameters: readonly Setting[] = parameters.filter((s) => s !== margins && s !== columns);

export const microParameters: readonly Setting[] = [
  paper,
  {
    attribute: "text-size",
    label: "Text size",
    tab: "Text",
    byDefault: "10.5 pt",
    values: ["10", "10.5", "11"].map((v) => ({ value: v, label: `${v} pt` })),
    output: (v) => `#set text(size: ${v}pt)`,
    css: (v) => `font-size: ${three(Number(v) / 10.5)}em;`,
  },
  lineSpacing,
  language,
  citationStyle,
];

const ACCENTS: readonly [string, string, string][] = [
  ["transit-red", "Transit red", "#c53a2f"],
  ["metro-blue", "Metro blue", "#005f9e"],
  ["deep-teal", "Deep teal", "#0f766e"],
  ["burnt-orange", "Burnt orange", "#c96b2c"],
  ["emerald", "Emerald", "#1f7a4f"],
  ["deep-violet", "Deep violet", "#5a4fcf"],
];
const accentColour = (v: string): string => ACCENTS.find(([value]) => value === v)?.[2] ?? "";

export const metropoleParameters: readonly Setting[] = [
  {
    attribute: "accent",
    label: "Accent color",
    tab: "Text",
    byDefault: "Transit red",
    values: ACCENTS.map(([value, label]) => ({ value, label })),
    output: (v) => `#accent.update(rgb("${accentColour(v)}"))`,
    css: (v) => `--accent: ${accentColour(v)};`,
  },
  paper,
  textSize,
  lineSpacing,
  language,
  citationStyle,
];
