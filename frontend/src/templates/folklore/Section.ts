import { threeLevelSection } from "../document/derivedElements";

/** A chapter, numbered in lower-case roman numerals. */
export const Section = threeLevelSection(1, "Chapter", "i");
