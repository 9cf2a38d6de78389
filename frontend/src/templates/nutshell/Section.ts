import { threeLevelSection } from "../document/derivedElements";

export const Section = threeLevelSection(1, "Section");
