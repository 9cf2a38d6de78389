import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";
import { NOTE_INLINE } from "./common";

export const Footnote = element("w-footnote", {
  label: "Footnote",
  schema: { content: "text", inline: NOTE_INLINE, parts: ["w-footnote-icon"], blocks: false },
  collapsible: true,
  icon: icons.footnote,
  insert: { shortcut: "f" },
  outline: { shown: true },
  convert: { to: ["w-marginnote"] },
  enter: { all: "line-break", next: null },
  word: { footnote: true },
  quorel: "Footnote",
  output: (el) => `#Footnote[${inlineOutput(el)}];`,
});
