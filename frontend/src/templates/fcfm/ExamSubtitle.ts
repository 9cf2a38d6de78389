import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const ExamSubtitle = withHelpText(
  element("w-exam-subtitle", {
    label: "Subtitle",
    schema: { content: "text", inline: ["w-math"], keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing" },
    word: { paragraph: "Subtitle" },
    output: (el) => inlineOutput(el),
  }),
  "Subtitle",
);
