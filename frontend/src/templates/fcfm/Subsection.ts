import { threeLevelSection } from "../shared/elements";

export const Subsection = threeLevelSection(2, "Section");
