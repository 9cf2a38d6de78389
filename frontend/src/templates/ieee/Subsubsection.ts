import { threeLevelSection } from "../document/derivedElements";

/** Lettered in lower case within their subsection: "Section I.A.a". */
export const Subsubsection = threeLevelSection(3, "Section", "a");
