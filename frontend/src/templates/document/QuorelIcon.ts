import { element } from "../../editor/element";

export const QuorelIcon = element("w-quorel-icon", {
  label: "Quorel icon",
  schema: { content: "none", keepWhenEmpty: true },
  word: { skip: true },
  output: () => "",
});
