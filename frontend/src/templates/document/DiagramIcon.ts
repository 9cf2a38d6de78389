import { element } from "../../editor/element";
import { drawingIcon } from "../../view/drawingIcon";
import { marks } from "../../view/icons";

export const DiagramIcon = drawingIcon(
  element("w-diagram-icon", {
    label: "Diagram icon",
    schema: { content: "none", keepWhenEmpty: true },
    word: { skip: true },
    output: () => "",
  }),
  "diagram",
  marks.diagram,
);
