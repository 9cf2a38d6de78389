import { element } from "../../editor/element";

export const LineBreak = element("w-line-break", {
  label: "Line break",
  schema: { content: "none", keepWhenEmpty: true, lineBreak: true },
  word: { break: true },
  output: () => "#linebreak();",
});
