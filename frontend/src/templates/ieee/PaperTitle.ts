import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const PaperTitle = withHelpText(
  element("w-paper-title", {
    label: "Title",
    schema: { content: "text", inline: ["w-line-break"], keepWhenEmpty: true, blocks: false },
    enter: { all: "line-break", next: null },
    word: { paragraph: "Title" },
    output: (el) => inlineOutput(el),
  }),
  "Title of the paper",
);
