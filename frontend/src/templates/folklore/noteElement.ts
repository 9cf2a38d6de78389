import { element, type ElementClass } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";

const NOTE_INLINE = ["w-line-break", "w-footnote", "w-marginnote", "w-ref", "w-cite", "w-quorel", "w-space", "w-math"];

/** A framed note of the novel: its tag, its label and the preamble function that writes it. */
export function noteElement(tag: string, label: string, fn: string): ElementClass {
  return element(tag, {
    label,
    schema: { content: "text", inline: NOTE_INLINE },
    icon: icons.quote,
    outline: true,
    convert: { to: ["w-paragraph", "w-quote"] },
    enter: { next: "w-paragraph" },
    word: { paragraph: label },
    quorel: fn,
    output: (el) => `#${fn}[${inlineOutput(el)}]`,
  });
}
