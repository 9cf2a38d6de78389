// What the templates without looks change alike in their copies of the
// `document` template's elements: three heading levels and the blocks of a
// root without title, subtitle, author or date.
import type { ElementClass } from "../../editor/element";
import { BODY_CHILDREN } from "./Body";
import { PARAGRAPH_TARGETS } from "./Paragraph";
import { sectionElement } from "./sectionElement";

/** The blocks of such a root, after the template's own first elements: the `document` root's without the front matter and the fourth heading level. */
const LEFT_OUT = ["w-title", "w-subtitle", "w-author", "w-date", "w-subsubsubsection"];
export const BLOCK_CHILDREN: readonly string[] = BODY_CHILDREN.filter((tag) => !LEFT_OUT.includes(tag));

const HEADINGS = ["w-section", "w-subsection", "w-subsubsection"] as const;

/** A heading of level 1 to 3 that converts among the three levels and to the paragraph only. */
export function threeLevelSection(level: 1 | 2 | 3, supplement: string, numbering?: string): ElementClass {
  const others = HEADINGS.filter((_, i) => i !== level - 1);
  return sectionElement(level, supplement, { numbering, convertTo: [...others, "w-paragraph"] });
}

/** What the paragraph of such a template converts to: the `document` paragraph's targets but those left out. */
export const PARAGRAPH_CONVERSIONS: readonly string[] = PARAGRAPH_TARGETS.filter((tag) => !LEFT_OUT.includes(tag));
