import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";

/** The letter's paragraph: text and line breaks, nothing else inside it. */
export const Paragraph = element("w-paragraph", {
  label: "Paragraph",
  schema: { content: "text", inline: ["w-line-break"], align: true },
  icon: icons.paragraph,
  shortcut: "0",
  outline: true,
  convert: { to: ["w-item", "w-enumeration-item"] },
  word: { paragraph: "Normal" },
  quorel: "Paragraph",
  output: (el) => `#Paragraph[${inlineOutput(el)}]`,
});
