// What the templates without looks change alike in their copies of the
// `document` template's elements: three heading levels and the blocks of a
// root without title, subtitle, author or date.
import type { ElementClass } from "../../editor/element";
import { sectionElement } from "../document/sectionElement";

/** The blocks of such a root, after the template's own first elements. */
export const BLOCK_CHILDREN: readonly string[] = [
  "w-section",
  "w-subsection",
  "w-subsubsection",
  "w-paragraph",
  "w-verbatim",
  "w-math-block",
  "w-item-list",
  "w-enumeration-list",
  "w-description-list",
  "w-figure",
  "w-table",
  "w-diagram",
  "w-quote",
  "w-page-break",
  "w-rule",
  "w-bibliography",
  "w-quorel-block",
  "w-empty-line",
  "w-table-of-contents",
  "w-table-of-figures",
];

const HEADINGS = ["w-section", "w-subsection", "w-subsubsection"] as const;

/** A heading of level 1 to 3 that converts among the three levels and to the paragraph only. */
export function threeLevelSection(level: 1 | 2 | 3, supplement: string, numbering?: string): ElementClass {
  const others = HEADINGS.filter((_, i) => i !== level - 1);
  return sectionElement(level, supplement, { numbering, convertTo: [...others, "w-paragraph"] });
}

/** What the paragraph of such a template converts to. */
export const PARAGRAPH_CONVERSIONS: readonly string[] = [
  "w-section",
  "w-subsection",
  "w-subsubsection",
  "w-item",
  "w-enumeration-item",
  "w-description-item",
  "w-verbatim",
  "w-math-block",
  "w-quote",
];
