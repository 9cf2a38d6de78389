import { sectionElement } from "./sectionElement";

export const Section = sectionElement(1, "Section");
