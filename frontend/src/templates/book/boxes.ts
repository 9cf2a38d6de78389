// The six boxes of the book template: one family, each made from its tag and its name,
// which is at once its label, its output function and its Word style.
import { element, type ElementClass } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";

export const BOXES = [
  { tag: "w-theorem", name: "Theorem" },
  { tag: "w-definition", name: "Definition" },
  { tag: "w-example", name: "Example" },
  { tag: "w-exercise", name: "Exercise" },
  { tag: "w-tip", name: "Tip" },
  { tag: "w-note", name: "Note" },
] as const;

export const BOX_TAGS: readonly string[] = BOXES.map((box) => box.tag);

/** Inline elements of a box: those of a paragraph but inline quotations. */
const BOX_INLINE = ["w-line-break", "w-footnote", "w-marginnote", "w-ref", "w-cite", "w-quorel", "w-space", "w-math"];

export function boxElement(tag: string, name: string): ElementClass {
  return element(tag, {
    label: name,
    schema: { content: "text", inline: BOX_INLINE, align: true },
    icon: icons.quote,
    outline: true,
    convert: { to: ["w-paragraph", "w-quote", ...BOX_TAGS.filter((other) => other !== tag)] },
    enter: { next: "w-paragraph" },
    word: { paragraph: name },
    quorel: name,
    output: (el) => `#${name}[${inlineOutput(el)}]`,
  });
}

export const Theorem = boxElement("w-theorem", "Theorem");
export const Definition = boxElement("w-definition", "Definition");
export const Example = boxElement("w-example", "Example");
export const Exercise = boxElement("w-exercise", "Exercise");
export const Tip = boxElement("w-tip", "Tip");
export const Note = boxElement("w-note", "Note");
