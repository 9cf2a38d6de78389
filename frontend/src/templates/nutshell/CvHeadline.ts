import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const CvHeadline = withHelpText(
  element("w-cv-headline", {
    label: "Headline",
    schema: { content: "text", inline: ["w-line-break"], keepWhenEmpty: true, blocks: false },
    enter: { all: "line-break" },
    word: { paragraph: "Subtitle" },
    output: (el) => inlineOutput(el),
  }),
  "What you do, in a few lines",
);
