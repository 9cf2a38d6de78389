import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

export const EntryDates = withHelpText(
  element("w-entry-dates", {
    label: "Dates",
    schema: { content: "text", inline: ["w-line-break"], keepWhenEmpty: true, blocks: false },
    enter: { all: "line-break" },
    word: { paragraph: "Dates" },
    output: (el) => inlineOutput(el),
  }),
  "Dates",
);
