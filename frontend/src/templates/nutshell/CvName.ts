import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const CvName = withHelpText(
  element("w-cv-name", {
    label: "Name",
    schema: { content: "text", keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing" },
    word: { paragraph: "Title" },
    output: (el) => inlineOutput(el),
  }),
  "Your name",
);
