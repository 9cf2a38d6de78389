import { threeLevelSection } from "../document/derivedElements";

/** Sections are numbered with roman numerals: "Section II". */
export const Section = threeLevelSection(1, "Section", "I");
