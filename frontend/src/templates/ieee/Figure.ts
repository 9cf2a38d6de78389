import { figureElement } from "../document/Figure";

/** "Fig. 1", without a caption title, never floating (the columns decide where it goes). */
export const Figure = figureElement({ supplement: "Fig.", captionTitle: false, floatable: false });
