import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

/** The last part of an entry: Enter at its end goes on with the entry's description, a paragraph. */
export const EntryPlace = withHelpText(
  element("w-entry-place", {
    label: "Place",
    schema: { content: "text", keepWhenEmpty: true, blocks: false },
    enter: { all: "nothing", next: "w-paragraph" },
    word: { paragraph: "Place" },
    output: (el) => inlineOutput(el),
  }),
  "Place",
);
