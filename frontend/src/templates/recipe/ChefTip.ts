import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { icons } from "../../view/icons";
import { TEXT_INLINE } from "./common";

export const ChefTip = element("w-chef-tip", {
  label: "Chef’s tip",
  schema: { content: "text", inline: TEXT_INLINE },
  icon: icons.quote,
  outline: true,
  convert: { to: ["w-paragraph", "w-quote"] },
  enter: { next: "w-paragraph" },
  word: { paragraph: "Quote" },
  quorel: "ChefTip",
  output: (el) => `#ChefTip[${inlineOutput(el)}]`,
});
