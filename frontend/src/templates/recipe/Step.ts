import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { icons } from "../../view/icons";
import { TEXT_INLINE } from "./common";

export const Step = element("w-step", {
  label: "Step",
  schema: { content: "text", inline: TEXT_INLINE, defaultContainer: "w-steps" },
  icon: icons.enumerationItem,
  shortcut: "6",
  insert: { shortcut: "s" },
  outline: true,
  convert: { to: ["w-paragraph", "w-item"] },
  enter: { empty: "lift" },
  word: { paragraph: "ListParagraph" },
  output: (el) => `[${inlineOutput(el)}]`,
});
