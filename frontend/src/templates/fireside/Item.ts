import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput, subListsOutput } from "../../output/quorel";

export const Item = element("w-item", {
  label: "Item",
  schema: { content: "text", inline: ["w-line-break"], defaultContainer: "w-item-list", depth: 6, becomes: ["w-enumeration-item"] },
  icon: icons.item,
  shortcut: "5",
  outline: true,
  convert: { to: ["w-paragraph", "w-enumeration-item"] },
  enter: { empty: "lift" },
  word: { paragraph: "ListParagraph" },
  output: (el) => `[${inlineOutput(el)}${subListsOutput(el)}]`,
});
