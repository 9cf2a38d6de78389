import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";

/** The abstract: once, after the title, subtitle, author and date. */
export const Abstract = element("w-abstract", {
  label: "Abstract",
  schema: { content: "text", inline: [], unique: true, first: 4 },
  icon: icons.title,
  insert: { shortcut: "k" },
  enter: { all: "nothing", next: "w-paragraph" },
  word: { paragraph: "Abstract" },
  quorel: "Abstract",
  output: (el) => `#Abstract[${inlineOutput(el)}]`,
});
