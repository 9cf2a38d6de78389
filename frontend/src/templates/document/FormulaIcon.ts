import { element } from "../../editor/element";

export const FormulaIcon = element("w-math-icon", {
  label: "Math icon",
  schema: { content: "none", keepWhenEmpty: true },
  word: { skip: true },
  output: () => "",
});
