import { element } from "../../editor/element";
import { drawingIcon } from "../../view/drawingIcon";
import { marks } from "../../view/icons";

export const QuorelIcon = drawingIcon(
  element("w-quorel-icon", {
    label: "Quorel icon",
    schema: { content: "none", keepWhenEmpty: true },
    word: { skip: true },
    output: () => "",
  }),
  "quorel",
  marks.quorel,
);
