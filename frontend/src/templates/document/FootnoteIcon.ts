import { element } from "../../editor/element";

export const FootnoteIcon = element("w-footnote-icon", {
  label: "Footnote icon",
  schema: { content: "none", keepWhenEmpty: true },
  word: { skip: true },
  output: () => "",
});
