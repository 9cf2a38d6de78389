import { threeLevelSection } from "../document/derivedElements";

export const Subsubsection = threeLevelSection(3, "Section");
