import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";
import { TEXT_INLINE } from "./common";

export const Paragraph = element("w-paragraph", {
  label: "Paragraph",
  schema: { content: "text", inline: TEXT_INLINE, align: true },
  icon: icons.paragraph,
  shortcut: "0",
  outline: true,
  convert: { to: ["w-dish", "w-subsection", "w-item", "w-step", "w-chef-tip", "w-quote"] },
  word: { paragraph: "Normal" },
  quorel: "Paragraph",
  output: (el) => `#Paragraph[${inlineOutput(el)}]`,
});
