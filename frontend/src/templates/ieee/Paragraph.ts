import { paragraphElement } from "../document/Paragraph";
import { PARAGRAPH_CONVERSIONS } from "../shared/elements";

export const Paragraph = paragraphElement([], PARAGRAPH_CONVERSIONS);
