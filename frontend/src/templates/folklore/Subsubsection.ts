import { sectionElement } from "../document/sectionElement";

export const Subsubsection = sectionElement(3, "Section", { convertTo: ["w-section", "w-subsection", "w-paragraph"] });
