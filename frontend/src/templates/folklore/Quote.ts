import { quoteElement } from "../document/Quote";

export const Quote = quoteElement(["w-author-notes"]);
