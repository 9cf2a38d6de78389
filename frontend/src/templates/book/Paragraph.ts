import { paragraphElement } from "../document/Paragraph";
import { BOX_TAGS } from "./boxes";

export const Paragraph = paragraphElement(BOX_TAGS);
