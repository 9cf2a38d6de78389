import { element, type ElementClass } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

/** A part of the letterhead: lines of text, Enter breaking the line and never leaving it. */
export function headPart(tag: string, label: string, word: string, help: string): ElementClass {
  return withHelpText(
    element(tag, {
      label,
      schema: { content: "text", inline: ["w-line-break"], keepWhenEmpty: true, blocks: false },
      enter: { all: "line-break", next: null },
      word: { paragraph: word },
      output: (el) => inlineOutput(el),
    }),
    help,
  );
}
