import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";

export const InlineQuote = element("w-inline-quote", {
  label: "Inline quote",
  schema: { content: "text", inline: [], blocks: false, unwraps: true },
  icon: icons.inlineQuote,
  insert: { shortcut: "q", wraps: true },
  enter: { all: "nothing", next: null },
  word: { quoted: true },
  quorel: "InlineQuote",
  output: (el) => `#InlineQuote[${inlineOutput(el)}];`,
});
