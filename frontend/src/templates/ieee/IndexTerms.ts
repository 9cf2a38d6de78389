import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const IndexTerms = withHelpText(
  element("w-index-terms", {
    label: "Index terms",
    schema: { content: "text", keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing" },
    word: { paragraph: "IndexTerms" },
    output: (el) => inlineOutput(el),
  }),
  "Index terms, separated by commas",
);
