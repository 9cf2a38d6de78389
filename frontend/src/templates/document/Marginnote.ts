import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";
import { NOTE_INLINE } from "./common";

export const Marginnote = element("w-marginnote", {
  label: "Margin note",
  schema: { content: "text", inline: NOTE_INLINE, blocks: false },
  icon: icons.marginnote,
  insert: { shortcut: "n" },
  outline: { shown: true },
  convert: { to: ["w-footnote"] },
  enter: { all: "line-break", next: null },
  word: { footnote: true },
  quorel: "Marginnote",
  output: (el) => `#Marginnote[${inlineOutput(el)}];`,
});
