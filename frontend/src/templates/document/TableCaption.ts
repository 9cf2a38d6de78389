import { element } from "../../editor/element";
import { withHelpText } from "../../view/helpText";
import { inlineOutput } from "../../output/quorel";

export const TableCaption = withHelpText(
  element("w-table-caption", {
    label: "Table caption",
    schema: { content: "text", keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing", next: null },
    word: { paragraph: "Caption" },
    output: (el) => inlineOutput(el),
  }),
  undefined,
);
