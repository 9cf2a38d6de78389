import { threeLevelSection } from "../document/derivedElements";

export const Subsection = threeLevelSection(2, "Section");
