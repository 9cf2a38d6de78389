// The document template's record: formats, fonts, Word formats, looks and documents.
import type { RunProperties } from "../../editor/element";
import type { TemplateRecord } from "../../editor/template";
import { EDGE } from "../../editor/text";
import { uncover } from "../../files/migrations";
import { fontClass, fontList, fontSettings } from "../../output/fonts";
import { looks } from "./looks";
import { formats } from "./output";
import { parameters } from "./parameters";

const t = (text: string): string => EDGE + text + EDGE;

const wordFormats: Record<string, RunProperties> = {
  link: { link: true },
  bold: { bold: true },
  italic: { italic: true },
  underline: { underline: true },
  strike: { strike: true },
  subscript: { script: "sub" },
  superscript: { script: "super" },
  highlight: { highlight: true },
  smallcaps: { smallCaps: true },
  code: { code: true },
  "size-larger": { size: 1.2 },
  "size-smaller": { size: 0.8 },
  "color-red": { color: "#ff4136" },
  "color-blue": { color: "#0074d9" },
  "color-green": { color: "#2ecc40" },
  "color-orange": { color: "#ff851b" },
  "color-gray": { color: "#aaaaaa" },
  ...Object.fromEntries(fontList.map((font) => [fontClass(font.id), { font: font.families[0] }])),
};

export const newDocument = [
  `<w-title>${t("My document")}</w-title>`,
  `<w-paragraph>${t("Type a title: it replaces this one. Then write below, or select everything and delete it to start from a blank page.")}</w-paragraph>`,
  `<w-section w-id="guide">${t("How Tarvel works")}</w-section>`,
  `<w-paragraph>${t("You say what each piece of the text is, and the template decides how it looks. The Toolbar and the Insert menu turn the paragraph with the cursor into what you choose:")}</w-paragraph>`,
  "<w-item-list>",
  `<w-item>${t("a section or a subsection, numbered for you and listed in the Outline;")}</w-item>`,
  `<w-item>${t("a list, like this one;")}</w-item>`,
  `<w-item>${EDGE}a footnote<w-footnote collapsed=""><w-footnote-icon></w-footnote-icon>${t("Like this one: a click on its mark opens and closes it.")}</w-footnote>, a figure or a table;${EDGE}</w-item>`,
  `<w-item>${EDGE}a formula, such as <w-math><w-math-icon></w-math-icon>${t("pi r^2")}</w-math>, written in Quorel math.${EDGE}</w-item>`,
  "</w-item-list>",
  `<w-section>${t("When it is written")}</w-section>`,
  `<w-paragraph>${EDGE}A reference follows what it points to: <w-ref to="guide" form="full"></w-ref> stays right wherever that section goes. The Preview shows the page as Quorel sets it, and Export makes the PDF, or a copy for Word.${EDGE}</w-paragraph>`,
].join("");

export const sampleDocument = [
  `<w-title>${t("The Hedgehog")}</w-title>`,
  `<w-paragraph>${EDGE}The <span class="bold">hedgehog</span> is a small, <span class="italic">spiny</span> mammal that comes out at <span class="underline">night</span>.<w-footnote collapsed=""><w-footnote-icon></w-footnote-icon>${t("Mostly between dusk and dawn.")}</w-footnote>${EDGE}</w-paragraph>`,
  `<w-section>${t("Where it lives")}</w-section>`,
  `<w-paragraph>${EDGE}Hedges, gardens and the edges of woods.<w-marginnote>${t("Also in parks.")}</w-marginnote>${EDGE}</w-paragraph>`,
  `<w-subsection>${t("Its burrow")}</w-subsection>`,
  `<w-item-list><w-item>${t("leaves")}</w-item><w-item>${EDGE}<span class="color-green">moss</span>${EDGE}</w-item></w-item-list>`,
  `<w-section>${t("What it eats")}</w-section>`,
  `<w-enumeration-list><w-enumeration-item>${t("beetles")}</w-enumeration-item><w-enumeration-item>${t("worms")}</w-enumeration-item></w-enumeration-list>`,
  `<w-verbatim>${t("snuffle, snuffle")}</w-verbatim>`,
].join("");

export const documentTemplate: TemplateRecord = {
  name: "document",
  version: 1,
  formats,
  fonts: fontSettings,
  word: { formats: wordFormats },
  newDocument,
  sampleDocument,
  parameters,
  styles: looks,
  formerly: { basic: "basic", modern: "modern", micro: "micro", metropole: "metropole" },
  migrations: { metropole: uncover },
};
