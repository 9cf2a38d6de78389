import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput, quorelString } from "../../output/quorel";
import { outlineTitle } from "../../editor/outline";
import { classOf } from "../../editor/registry";
import { inlineNodes } from "../../editor/text";
import { fontOf, quorelFonts } from "../../output/fonts";
import { rootOf } from "./common";

export const Title = element("w-title", {
  label: "Title",
  schema: { content: "text", inline: ["w-line-break"], unique: true, first: 0 },
  icon: icons.title,
  outline: true,
  convert: { to: ["w-paragraph", "w-section"] },
  enter: { start: "insert-before", next: "w-paragraph" },
  word: { paragraph: "Title" },
  quorel: "Title",
  output: (el) => {
    const onlyBreaks = inlineNodes(el).every((n) => n.nodeType === 3 || classOf(n)?.lineBreak === true);
    const title = outlineTitle(el);
    if (title === "" && onlyBreaks) return "";
    const set = title !== "" ? `#set document(title: ${quorelString(title)})\n` : "";
    const font = fontOf(rootOf(el), "title-font");
    const args = font !== undefined ? `(font: ${quorelFonts(font)})` : "";
    return `${set}#Title${args}[${inlineOutput(el)}]`;
  },
});
