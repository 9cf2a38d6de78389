import { element, type ElementClass } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput } from "../../output/quorel";
import { INLINE } from "./common";

/** What the paragraph converts to. */
export const PARAGRAPH_TARGETS: readonly string[] = [
  "w-title",
  "w-section",
  "w-subsection",
  "w-subsubsection",
  "w-subsubsubsection",
  "w-item",
  "w-enumeration-item",
  "w-description-item",
  "w-verbatim",
  "w-math-block",
  "w-quote",
];

/** The paragraph; other templates add conversion targets, or give the whole list (`convertTo`). */
export function paragraphElement(extraConvert: readonly string[] = [], convertTo?: readonly string[]): ElementClass {
  return element("w-paragraph", {
    label: "Paragraph",
    schema: { content: "text", inline: INLINE, align: true },
    icon: icons.paragraph,
    shortcut: "0",
    outline: true,
    convert: { to: convertTo ?? [...PARAGRAPH_TARGETS, ...extraConvert] },
    word: { paragraph: "Normal" },
    quorel: "Paragraph",
    output: (el) => `#Paragraph[${inlineOutput(el)}]`,
  });
}

export const Paragraph = paragraphElement();
