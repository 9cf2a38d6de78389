import { threeLevelSection } from "../document/derivedElements";

/** Lettered within their section, as on the page: "Section I.A". */
export const Subsection = threeLevelSection(2, "Section", "A");
