import { element, type ElementClass } from "../../editor/element";
import { icons } from "../../view/icons";
import { inlineOutput, labelOf } from "../../output/quorel";

const HEADINGS = [
  { tag: "w-section", name: "Section", icon: "section", digit: "1" },
  { tag: "w-subsection", name: "Subsection", icon: "subsection", digit: "2" },
  { tag: "w-subsubsection", name: "Subsubsection", icon: "subsubsection", digit: "3" },
  { tag: "w-subsubsubsection", name: "Subsubsubsection", icon: "subsubsubsection", digit: null },
] as const;

export interface SectionOptions {
  /** The pattern of its number in references ("I", "P1"); "1" by default. */
  numbering?: string;
  /** The tags it converts to, in place of the other headings, the paragraph and (level 1) the title. */
  convertTo?: readonly string[];
}

/** A heading of level 1 to 4; other templates pass their own supplement word and options. */
export function sectionElement(level: 1 | 2 | 3 | 4, supplement: string, options: SectionOptions = {}): ElementClass {
  const own = HEADINGS[level - 1];
  const others = HEADINGS.filter((h) => h !== own).map((h) => h.tag);
  const convertTo = options.convertTo ?? (level === 1 ? ["w-title", ...others, "w-paragraph"] : [...others, "w-paragraph"]);
  return element(own.tag, {
    label: own.name,
    schema: { content: "text", heading: level, numbered: true },
    icon: icons[own.icon],
    shortcut: own.digit,
    outline: true,
    convert: { to: convertTo },
    enter: { start: "insert-before", next: "w-paragraph" },
    target: options.numbering !== undefined ? { supplement, numbering: options.numbering } : { supplement },
    word: { paragraph: `Heading${level}`, numbered: true },
    quorel: own.name,
    output: (el) => `#${own.name}[${inlineOutput(el)}]${labelOf(el)}`,
  });
}
