import { figureElement } from "../document/Figure";

/** A picture of the dish: unnumbered, never floating, no caption title. */
export const Figure = figureElement({ captionTitle: false, floatable: false, referenceable: false });
