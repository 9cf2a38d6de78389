// The document settings of the book template's looks, each look's in its own order.
import type { Setting } from "../../editor/template";
import { citationStyle, language, lineSpacing, margins, pageNumbers, paper } from "../document/parameters";

const three = (n: number): string => (Math.round(n * 1000) / 1000).toFixed(3);

/** The text size in points, shown in the editing view relative to the look's own size. */
function textSize(values: readonly string[], base: number): Setting {
  return {
    attribute: "text-size",
    label: "Text size",
    tab: "Text",
    byDefault: `${base} pt`,
    values: values.map((v) => ({ value: v, label: `${v} pt` })),
    output: (v) => `#set text(size: ${v}pt)`,
    css: (v) => `font-size: ${three(Number(v) / base)}em;`,
  };
}

const marginsBy = (byDefault: string): Setting => ({ ...margins, byDefault });

export const chapterPages: Setting = {
  attribute: "chapter-pages",
  label: "Chapters",
  tab: "Page",
  byDefault: "On a new page",
  values: [
    { value: "new", label: "On a new page" },
    { value: "running", label: "After the text" },
  ],
  output: (v) => `#chapter-pagebreak.update(${v === "new"})`,
};

export const footer: Setting = {
  attribute: "footer",
  label: "Footer",
  tab: "Page",
  byDefault: "Alternate, with the chapter",
  values: [
    { value: "page-number-alternate-with-chapter", label: "Alternate, with the chapter" },
    { value: "page-number-right-with-chapter", label: "Right, with the chapter" },
    { value: "page-number-center", label: "Centered" },
    { value: "none", label: "Hidden" },
  ],
  output: (v) => `#footer-style.update(${v === "none" ? "none" : `"${v}"`})`,
};

const chicago: Setting = { ...citationStyle, byDefault: "Chicago" };

export const latexyParameters: readonly Setting[] = [
  paper,
  marginsBy("30 and 25 mm"),
  textSize(["10", "11", "12"], 12),
  lineSpacing,
  language,
  chicago,
];

export const orangeParameters: readonly Setting[] = [
  paper,
  marginsBy("3 cm"),
  textSize(["10", "11", "12"], 10),
  lineSpacing,
  language,
  citationStyle,
];

export const kaoParameters: readonly Setting[] = [paper, textSize(["9", "10", "11"], 10), lineSpacing, language, citationStyle];

export const ilmParameters: readonly Setting[] = [paper, chapterPages, footer, language, citationStyle];

export const lambdaParameters: readonly Setting[] = [
  paper,
  marginsBy("2.5 cm"),
  pageNumbers,
  textSize(["10", "11", "12"], 11),
  lineSpacing,
  language,
  citationStyle,
];
