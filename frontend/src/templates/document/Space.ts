import { element } from "../../editor/element";
import { icons } from "../../view/icons";

export const Space = element("w-space", {
  label: "White space",
  schema: { content: "none", keepWhenEmpty: true },
  icon: icons.space,
  insert: { shortcut: "w" },
  word: { text: () => " " },
  quorel: "Space",
  output: () => "#Space();",
});
