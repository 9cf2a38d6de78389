import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput, subListsOutput } from "../../output/quorel";
import { TEXT_INLINE } from "./common";

// Never a numbered item: the recipe numbers only its steps.
export const Item = element("w-item", {
  label: "Item",
  schema: { content: "text", inline: TEXT_INLINE, defaultContainer: "w-item-list", depth: 6 },
  icon: icons.item,
  shortcut: "5",
  outline: true,
  convert: { to: ["w-paragraph", "w-step"] },
  enter: { empty: "lift" },
  word: { paragraph: "ListParagraph" },
  output: (el) => `[${inlineOutput(el)}${subListsOutput(el)}]`,
});
