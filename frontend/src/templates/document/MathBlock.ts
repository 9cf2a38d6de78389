import { element, type ElementClass } from "../../editor/element";
import { MATH_SNIPPETS } from "../../editor/snippets";
import { icons } from "../../view/icons";
import { labelOf } from "../../output/quorel";
import { formulaOf, formulaOutput } from "../../output/formula";
import { renderFormula } from "../../view/drawings";

export interface MathBlockOptions {
  /** The word before its number in references; "Equation" by default. */
  supplement?: string;
  /**
   * Whether every display equation is numbered (by the preamble); by default only a
   * referenced one is, by a rule of its own.
   */
  numberAll?: boolean;
}

/** The display formula; other templates number every equation, with their own supplement. */
export function mathBlockElement(options: MathBlockOptions = {}): ElementClass {
  const all = options.numberAll ?? false;
  return element("w-math-block", {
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
    target: { supplement: options.supplement ?? "Equation", counter: "equation", numbering: all ? "(1)" : undefined, whenReferenced: !all },
    word: { paragraph: "Math" },
    output: (el) => {
      const formula = formulaOutput(formulaOf(el), true);
      const label = labelOf(el);
      if (formula === "" || label === "") return formula;
      if (all) return `${formula}${label}`;
      return `#show${label}: set math.equation(numbering: "(1)")\n${formula}${label}`;
    },
  });
}

export const MathBlock = mathBlockElement();
