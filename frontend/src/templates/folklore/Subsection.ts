import { sectionElement } from "../document/sectionElement";

export const Subsection = sectionElement(2, "Section", { convertTo: ["w-section", "w-subsubsection", "w-paragraph"] });
