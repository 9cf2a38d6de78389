import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput, subListsOutput } from "../../output/quorel";
import { INLINE } from "./common";

export const Item = element("w-item", {
  label: "Item",
  schema: { content: "text", inline: INLINE, defaultContainer: "w-item-list", depth: 6, becomes: ["w-enumeration-item"] },
  icon: icons.item,
  shortcut: "5",
  outline: true,
  convert: { to: ["w-paragraph", "w-enumeration-item", "w-description-item"] },
  enter: { empty: "lift" },
  word: { paragraph: "ListParagraph" },
  output: (el) => `[${inlineOutput(el)}${subListsOutput(el)}]`,
});
