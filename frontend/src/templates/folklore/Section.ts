import { sectionElement } from "../document/sectionElement";

/** A chapter, numbered in lower-case roman numerals. */
export const Section = sectionElement(1, "Chapter", { numbering: "i", convertTo: ["w-subsection", "w-subsubsection", "w-paragraph"] });
