import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput, subListsOutput } from "../../output/quorel";

export const EnumerationItem = element("w-enumeration-item", {
  label: "Numbered item",
  schema: { content: "text", inline: ["w-line-break"], defaultContainer: "w-enumeration-list", depth: 6, becomes: ["w-item"] },
  icon: icons.enumerationItem,
  shortcut: "6",
  outline: true,
  convert: { to: ["w-paragraph", "w-item"] },
  enter: { empty: "lift" },
  word: { paragraph: "ListParagraph" },
  output: (el) => `[${inlineOutput(el)}${subListsOutput(el)}]`,
});
