import { bodyElement } from "../document/Body";
import { BLOCK_CHILDREN } from "../document/derivedElements";
import { parameters } from "./parameters";

/** The novel: a title page, then the blocks of a book, the author's notes after the quote. */
export const Body = bodyElement([], [], {
  children: ["w-cover", ...BLOCK_CHILDREN.flatMap((tag) => (tag === "w-quote" ? [tag, "w-author-notes"] : [tag]))],
  parameters,
});
