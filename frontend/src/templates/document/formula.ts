import { element } from "../../editor/element";
import { MATH_SNIPPETS } from "../../view/snippets";
import { icons } from "../../view/icons";
import { formulaOf, formulaOutput } from "../../output/formula";
import { renderFormula } from "../../view/drawings";

export const MathInline = element("w-math", {
  label: "Math",
  schema: { content: "text", parts: ["w-math-icon"], formats: [], blocks: false },
  collapsible: true,
  draws: true,
  snippets: MATH_SNIPPETS,
  preview: (el, colour) => renderFormula(formulaOf(el), colour),
  icon: icons.math,
  insert: { shortcut: "m" },
  enter: { all: "nothing", next: null },
  word: { run: { italic: true, font: "Cambria Math" } },
  output: (el) => formulaOutput(formulaOf(el)),
});
