import { quoteElement } from "../document/Quote";
import { BOX_TAGS } from "./boxes";

export const Quote = quoteElement(BOX_TAGS);
