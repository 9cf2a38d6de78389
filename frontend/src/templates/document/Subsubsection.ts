import { sectionElement } from "./sectionElement";

export const Subsubsection = sectionElement(3, "Section");
