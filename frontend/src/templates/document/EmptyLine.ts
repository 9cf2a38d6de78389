import { element } from "../../editor/element";
import { icons } from "../../view/icons";

export const EmptyLine = element("w-empty-line", {
  label: "Empty line",
  schema: { content: "none", keepWhenEmpty: true },
  icon: icons.emptyLine,
  insert: { shortcut: "e" },
  outline: true,
  word: { paragraph: "Normal" },
  quorel: "EmptyLine",
  output: () => "#EmptyLine()",
});
