import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const ExamCourse = withHelpText(
  element("w-exam-course", {
    label: "Course",
    schema: { content: "text", keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing" },
    word: { paragraph: "Course" },
    output: (el) => inlineOutput(el),
  }),
  "Course",
);
