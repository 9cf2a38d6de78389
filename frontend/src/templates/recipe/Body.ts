import { bodyElement } from "../document/Body";
import { parameters } from "./parameters";

/** A recipe or a cookbook. */
export const Body = bodyElement([], [], {
  children: [
    "w-title",
    "w-dish",
    "w-subsection",
    "w-facts",
    "w-ingredients",
    "w-steps",
    "w-paragraph",
    "w-chef-tip",
    "w-item-list",
    "w-figure",
    "w-table",
    "w-quote",
    "w-page-break",
    "w-rule",
    "w-table-of-contents",
  ],
  parameters,
});
