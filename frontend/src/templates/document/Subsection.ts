import { sectionElement } from "./sectionElement";

export const Subsection = sectionElement(2, "Section");
