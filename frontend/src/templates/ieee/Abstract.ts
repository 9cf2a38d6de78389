import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const Abstract = withHelpText(
  element("w-abstract", {
    label: "Abstract",
    schema: { content: "text", inline: ["w-ref", "w-cite", "w-quorel", "w-math"], keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing" },
    word: { paragraph: "Abstract" },
    output: (el) => inlineOutput(el),
  }),
  "Abstract",
);
