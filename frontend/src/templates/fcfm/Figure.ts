import { figureElement } from "../document/Figure";

/** Without a caption title, never floating. */
export const Figure = figureElement({ captionTitle: false, floatable: false });
