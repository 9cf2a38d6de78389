import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const ExamTeam = withHelpText(
  element("w-exam-team", {
    label: "Team",
    schema: { content: "text", inline: ["w-line-break"], keepWhenEmpty: true, blocks: false },
    enter: { all: "line-break" },
    word: { paragraph: "Team" },
    output: (el) => inlineOutput(el),
  }),
  "Teaching team, one on each line",
);
