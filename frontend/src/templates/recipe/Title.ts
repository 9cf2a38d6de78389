import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput, quorelString } from "../../output/quorel";
import { outlineTitle } from "../../editor/outline";
import { fontOf, quorelFonts } from "../../output/fonts";
import { rootOf } from "../document/common";

/** A cookbook's title: its first page. Written even when empty, so that the page stays. */
export const Title = element("w-title", {
  label: "Title",
  schema: { content: "text", inline: [], unique: true, first: 0 },
  icon: icons.title,
  outline: true,
  enter: { start: "insert-before", next: "w-paragraph" },
  word: { paragraph: "Title" },
  quorel: "Title",
  output: (el) => {
    const title = outlineTitle(el);
    const set = title !== "" ? `#set document(title: ${quorelString(title)})\n` : "";
    const font = fontOf(rootOf(el), "title-font");
    const args = font !== undefined ? `(font: ${quorelFonts(font)})` : "";
    return `${set}#Title${args}[${inlineOutput(el)}]`;
  },
});
