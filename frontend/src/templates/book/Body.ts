import { bodyElement } from "../document/Body";
import { BOX_TAGS } from "./boxes";
import { bookLooks } from "./looks";

/** The root: the document's children, the abstract and the boxes; the settings of all five looks. */
export const Body = bodyElement(["w-abstract", ...BOX_TAGS], bookLooks);
