// The recipe's document settings.
import type { Setting } from "../../editor/template";
import { language, paper } from "../document/parameters";

const three = (n: number): string => (Math.round(n * 1000) / 1000).toFixed(3);

export const textSize: Setting = {
  attribute: "text-size",
  label: "Text size",
  tab: "Text",
  byDefault: "11.5 pt",
  values: ["10.5", "11.5", "13"].map((v) => ({ value: v, label: `${v} pt` })),
  output: (v) => `#set text(size: ${v}pt)`,
  css: (v) => `font-size: ${three(Number(v) / 11.5)}em;`,
};

/** Multiplies the quantities and the servings (the preamble's `Scaled` reads the state). */
export const scale: Setting = {
  attribute: "scale",
  label: "Quantities",
  tab: "Text",
  byDefault: "As written",
  values: [
    { value: "0.5", label: "Half" },
    { value: "2", label: "Double" },
    { value: "3", label: "Triple" },
    { value: "4", label: "Four times" },
  ],
  output: (v) => `#RecipeScale.update(${v})`,
};

export const parameters: readonly Setting[] = [paper, textSize, language, scale];
