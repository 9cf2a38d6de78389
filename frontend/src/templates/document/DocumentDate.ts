import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";

export const DocumentDate = element("w-date", {
  label: "Date",
  schema: { content: "text", inline: [], unique: true, first: 3 },
  icon: icons.title,
  insert: { shortcut: "d" },
  enter: { all: "nothing", next: "w-paragraph" },
  word: { paragraph: "Date" },
  quorel: "Date",
  output: (el) => `#Date[${inlineOutput(el)}]`,
});
