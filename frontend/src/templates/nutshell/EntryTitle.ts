import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const EntryTitle = withHelpText(
  element("w-entry-title", {
    label: "Title",
    schema: { content: "text", keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing" },
    word: { paragraph: "Heading3" },
    output: (el) => inlineOutput(el),
  }),
  "Title",
);
