import { threeLevelSection } from "../shared/elements";

export const Section = threeLevelSection(1, "Section");
