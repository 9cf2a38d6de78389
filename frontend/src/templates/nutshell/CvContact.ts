import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { withHelpText } from "../../view/helpText";
import { nonBlankLines } from "../shared/output";

/** A contact line as a pair: cut at its first ": ", each side trimmed; a line without it has no label. */
export function contactPair(line: string): string {
  const at = line.indexOf(": ");
  if (at < 0) return `([], [${line}])`;
  return `([${line.slice(0, at).trim()}], [${line.slice(at + 2).trim()}])`;
}

/** The pairs of the contact's lines joined by ", ", a single one followed by a comma so that it stays an array. */
export function contactPairs(text: string): string {
  const pairs = nonBlankLines(text).map(contactPair);
  return pairs.length === 1 ? `${pairs[0]},` : pairs.join(", ");
}

export const CvContact = withHelpText(
  element("w-cv-contact", {
    label: "Contact",
    schema: { content: "text", inline: ["w-line-break"], keepWhenEmpty: true, blocks: false },
    enter: { all: "line-break" },
    word: { paragraph: "Contact" },
    output: (el) => contactPairs(inlineOutput(el)),
  }),
  "Label: value, one on each line (Email: you@example.org)",
);
