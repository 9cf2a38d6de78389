import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { PLAIN_INLINE } from "./common";

export const Term = element("w-term", {
  label: "Term",
  schema: { content: "text", inline: PLAIN_INLINE, keepWhenEmpty: true, blocks: false },
  enter: { all: "nothing", next: null },
  word: { paragraph: "Term" },
  output: (el) => inlineOutput(el),
});
