import { paragraphElement } from "../document/Paragraph";
import { PARAGRAPH_CONVERSIONS } from "../document/derivedElements";

export const Paragraph = paragraphElement([], PARAGRAPH_CONVERSIONS);
