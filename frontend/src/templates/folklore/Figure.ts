import { figureElement } from "../document/Figure";

export const Figure = figureElement({ captionTitle: false, floatable: false });
