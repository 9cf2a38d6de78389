import { element } from "../../editor/element";

export const Row = element("w-row", {
  label: "Row",
  schema: { content: "children", children: ["w-cell"], defaultChild: "w-cell", keepWhenEmpty: true, joins: false },
  output: () => "",
});
