import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";

export const Description = element("w-description", {
  label: "Description text",
  schema: {
    content: "text",
    inline: ["w-line-break", "w-ref", "w-cite", "w-quorel", "w-space", "w-math", "w-inline-quote"],
    keepWhenEmpty: true,
    blocks: false,
  },
  enter: { all: "nothing", next: "w-description-item" },
  word: { paragraph: "Description" },
  output: (el) => inlineOutput(el),
});
