// The letter's document settings.
import type { Setting } from "../../editor/template";
import { language, lineSpacing, margins, pageNumbers, paper, textSize } from "../document/parameters";

const BACKGROUNDS: readonly [string, string, string][] = [
  ["warm", "Warm", "f4f1eb"],
  ["white", "White", "ffffff"],
  ["gray", "Gray", "eeeeec"],
];

export const background: Setting = {
  attribute: "background",
  label: "Background",
  tab: "Page",
  byDefault: "Warm",
  values: BACKGROUNDS.map(([value, label]) => ({ value, label })),
  output: (v) => `#set page(fill: rgb("${BACKGROUNDS.find(([value]) => value === v)?.[2] ?? BACKGROUNDS[0][2]}"))`,
};

export const parameters: readonly Setting[] = [
  paper,
  { ...margins, byDefault: "2.1 cm" },
  { ...pageNumbers, byDefault: "Hidden" },
  textSize,
  lineSpacing,
  language,
  background,
];
