import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";

export const Subtitle = element("w-subtitle", {
  label: "Subtitle",
  schema: { content: "text", inline: [], unique: true, first: 1 },
  icon: icons.title,
  insert: { shortcut: "s" },
  enter: { all: "nothing", next: "w-paragraph" },
  word: { paragraph: "Subtitle" },
  quorel: "Subtitle",
  output: (el) => `#Subtitle[${inlineOutput(el)}]`,
});
