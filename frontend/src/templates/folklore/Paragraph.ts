import { paragraphElement } from "../document/Paragraph";

export const Paragraph = paragraphElement([], [
  "w-section",
  "w-subsection",
  "w-subsubsection",
  "w-item",
  "w-enumeration-item",
  "w-description-item",
  "w-verbatim",
  "w-math-block",
  "w-quote",
  "w-author-notes",
]);
