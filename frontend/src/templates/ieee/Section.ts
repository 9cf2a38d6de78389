import { threeLevelSection } from "../shared/elements";

/** Sections are numbered with roman numerals: "Section II". */
export const Section = threeLevelSection(1, "Section", "I");
