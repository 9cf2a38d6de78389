import { element, type ElementClass } from "../../editor/element";
import { plainText } from "../../editor/text";
import { escapeQuorel } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";

/** A part holding plain text only (the facts, the quantity): no inline elements, no formats. */
export function factPart(tag: string, label: string, help: string, next: string | null = null): ElementClass {
  return withHelpText(
    element(tag, {
      label,
      schema: { content: "text", inline: [], formats: [], keepWhenEmpty: true, blocks: false },
      enter: { all: "nothing", next },
      // Its container writes it as a string; as markup it is its escaped text.
      output: (el) => escapeQuorel(plainText(el)),
    }),
    help,
  );
}
