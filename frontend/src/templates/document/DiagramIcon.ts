import { element } from "../../editor/element";

export const DiagramIcon = element("w-diagram-icon", {
  label: "Diagram icon",
  schema: { content: "none", keepWhenEmpty: true },
  word: { skip: true },
  output: () => "",
});
