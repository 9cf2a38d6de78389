import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const ExamTitle = withHelpText(
  element("w-exam-title", {
    label: "Title",
    schema: { content: "text", inline: ["w-math"], keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing" },
    word: { paragraph: "Title" },
    output: (el) => inlineOutput(el),
  }),
  "Title",
);
