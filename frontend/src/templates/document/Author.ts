import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";

export const Author = element("w-author", {
  label: "Author",
  schema: { content: "text", inline: ["w-line-break"], unique: true, first: 2 },
  icon: icons.title,
  insert: { shortcut: "u" },
  enter: { all: "line-break", next: null },
  word: { paragraph: "Author" },
  quorel: "Author",
  output: (el) => `#Author[${inlineOutput(el)}]`,
});
