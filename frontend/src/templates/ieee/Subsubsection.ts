import { threeLevelSection } from "../shared/elements";

export const Subsubsection = threeLevelSection(3, "Section");
