import { threeLevelSection } from "../document/derivedElements";

/** A problem: referred to as "P2", without a word before it. */
export const Section = threeLevelSection(1, "", "P1");
