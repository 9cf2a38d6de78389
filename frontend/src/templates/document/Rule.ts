import { element } from "../../editor/element";
import { icons } from "../../view/icons";

export const Rule = element("w-rule", {
  label: "Horizontal line",
  schema: { content: "none", keepWhenEmpty: true },
  icon: icons.rule,
  insert: { shortcut: "h" },
  outline: true,
  word: { rule: true },
  quorel: "Rule",
  output: () => "#Rule()",
});
