import { element } from "../../editor/element";
import { drawingIcon } from "../../view/drawingIcon";
import { marks } from "../../view/icons";

export const FormulaIcon = drawingIcon(
  element("w-math-icon", {
    label: "Math icon",
    schema: { content: "none", keepWhenEmpty: true },
    word: { skip: true },
    output: () => "",
  }),
  "formula",
  marks.math,
);
