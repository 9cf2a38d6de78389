// The document settings of the résumé.
import type { Setting } from "../../editor/template";
import { citationStyle, language, lineSpacing, paper } from "../document/parameters";

const three = (n: number): string => (Math.round(n * 1000) / 1000).toFixed(3);

/** 10 pt by default: the editing view scales from it. */
export const textSize: Setting = {
  attribute: "text-size",
  label: "Text size",
  tab: "Text",
  byDefault: "10 pt",
  values: ["10", "11", "12"].map((v) => ({ value: v, label: `${v} pt` })),
  output: (v) => `#set text(size: ${v}pt)`,
  css: (v) => `font-size: ${three(Number(v) / 10)}em;`,
};

export const parameters: readonly Setting[] = [paper, textSize, lineSpacing, language, citationStyle];
