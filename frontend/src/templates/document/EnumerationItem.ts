import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput, subListsOutput } from "../../output/quorel";
import { INLINE } from "./common";

export const EnumerationItem = element("w-enumeration-item", {
  label: "Numbered item",
  schema: { content: "text", inline: INLINE, defaultContainer: "w-enumeration-list", depth: 6, becomes: ["w-item"] },
  icon: icons.enumerationItem,
  shortcut: "6",
  outline: true,
  convert: { to: ["w-paragraph", "w-item", "w-description-item"] },
  enter: { empty: "lift" },
  word: { paragraph: "ListParagraph" },
  output: (el) => `[${inlineOutput(el)}${subListsOutput(el)}]`,
});
