import { element } from "../../editor/element";
import { withHelpText } from "../../view/helpText";
import { inlineOutput } from "../../output/quorel";

export const CaptionTitle = withHelpText(
  element("w-caption-title", {
    label: "Caption title",
    schema: { content: "text", keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing", next: "w-paragraph" },
    word: { paragraph: "CaptionTitle", omitEmpty: true },
    output: (el) => inlineOutput(el),
  }),
  "Title",
);
