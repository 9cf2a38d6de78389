import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";

export const Footnote = element("w-footnote", {
  label: "Footnote",
  schema: { content: "text", inline: ["w-line-break", "w-inline-quote"], parts: ["w-footnote-icon"], blocks: false },
  collapsible: true,
  icon: icons.footnote,
  insert: { shortcut: "f" },
  outline: { shown: true },
  enter: { all: "line-break", next: null },
  word: { footnote: true },
  quorel: "Footnote",
  output: (el) => `#Footnote[${inlineOutput(el)}];`,
});
