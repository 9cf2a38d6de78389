import { element } from "../../editor/element";
import { withHelpText } from "../../view/helpText";
import { inlineOutput } from "../../output/quorel";

export const Caption = withHelpText(
  element("w-caption", {
    label: "Figure caption",
    schema: { content: "text", keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing", next: "w-paragraph" },
    word: { paragraph: "Caption" },
    output: (el) => inlineOutput(el),
  }),
  undefined,
);
