import { bodyElement } from "../document/Body";
import { parameters } from "./parameters";

/** The novel: a title page, chapters and the blocks of a book, without title, author or date. */
export const Body = bodyElement([], [], {
  children: [
    "w-cover",
    "w-section",
    "w-subsection",
    "w-subsubsection",
    "w-paragraph",
    "w-verbatim",
    "w-math-block",
    "w-item-list",
    "w-enumeration-list",
    "w-description-list",
    "w-figure",
    "w-table",
    "w-diagram",
    "w-quote",
    "w-author-notes",
    "w-page-break",
    "w-rule",
    "w-bibliography",
    "w-quorel-block",
    "w-empty-line",
    "w-table-of-contents",
    "w-table-of-figures",
  ],
  parameters,
});
