import { element } from "../../editor/element";
import { MATH_SNIPPETS } from "../../view/snippets";
import { icons } from "../../view/icons";
import { labelOf } from "../../output/quorel";
import { formulaOf, formulaOutput } from "../../output/formula";
import { renderFormula } from "../../view/drawings";

export const MathBlock = element("w-math-block", {
  label: "Math block",
  schema: { content: "text", parts: ["w-math-icon"], formats: [], blocks: false },
  collapsible: true,
  draws: true,
  snippets: MATH_SNIPPETS,
  preview: (el, colour) => renderFormula(formulaOf(el), colour, true),
  icon: icons.mathBlock,
  shortcut: "8",
  insert: { shortcut: "x" },
  outline: true,
  convert: { to: ["w-paragraph"] },
  enter: { all: "nothing", next: "w-paragraph" },
  target: { supplement: "Equation", counter: "equation", whenReferenced: true },
  word: { paragraph: "Math" },
  output: (el) => {
    const formula = formulaOutput(formulaOf(el), true);
    const label = labelOf(el);
    if (formula === "" || label === "") return formula;
    return `#show${label}: set math.equation(numbering: "(1)")\n${formula}${label}`;
  },
});
