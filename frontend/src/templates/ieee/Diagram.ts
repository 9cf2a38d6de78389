import { diagramElement } from "../document/Diagram";

export const Diagram = diagramElement({ supplement: "Fig.", captionTitle: false });
