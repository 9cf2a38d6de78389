import { sectionElement } from "./sectionElement";

export const Subsubsubsection = sectionElement(4, "Section");
