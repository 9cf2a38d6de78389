import { diagramElement } from "../document/Diagram";

export const Diagram = diagramElement({ captionTitle: false });
