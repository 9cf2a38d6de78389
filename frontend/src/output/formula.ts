// Formulas written between dollar signs.
import { EDGE } from "../editor/text";

/** The formula of a math element: edges as spaces, white space collapsed, trimmed. */
export function formulaOf(el: Element): string {
  return (el.textContent ?? "").split(EDGE).join(" ").replace(/\s+/g, " ").trim();
}

/** The formula made safe to put between dollar signs: no escape, string or comment can leak out. */
export function safeFormula(formula: string): string {
  let out = "";
  let quotes = 0;
  for (let i = 0; i < formula.length; i++) {
    const ch = formula[i];
    if (ch === "\\") {
      if (i + 1 < formula.length) out += ch + formula[++i];
    } else if (ch === "$" || ch === "#") {
      out += "\\" + ch;
    } else if (ch === "/" && (formula[i + 1] === "/" || formula[i + 1] === "*")) {
      out += "\\/";
    } else {
      if (ch === '"') quotes++;
      out += ch;
    }
  }
  return quotes % 2 === 1 ? out + '"' : out;
}

export function formulaOutput(formula: string, block = false): string {
  const safe = safeFormula(formula);
  if (safe === "") return "";
  return block ? `$ ${safe} $` : `$${safe}$`;
}
