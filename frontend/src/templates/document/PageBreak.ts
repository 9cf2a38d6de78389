import { element } from "../../editor/element";
import { icons } from "../../view/icons";

export const PageBreak = element("w-page-break", {
  label: "Page break",
  schema: { content: "none", keepWhenEmpty: true },
  icon: icons.pageBreak,
  insert: { shortcut: "p" },
  outline: true,
  word: { pageBreak: true },
  quorel: "PageBreak",
  output: () => "#PageBreak()",
});
