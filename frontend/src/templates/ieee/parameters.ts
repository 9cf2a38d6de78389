// The document settings of the paper.
import type { Setting } from "../../editor/template";
import { citationStyle, language } from "../document/parameters";

/** A4 keeps the margins of the A4 paper of the package; Letter those of the preamble. */
export const paper: Setting = {
  attribute: "paper",
  label: "Paper",
  tab: "Page",
  byDefault: "Letter",
  values: [
    { value: "us-letter", label: "Letter" },
    { value: "a4", label: "A4" },
  ],
  output: (v) =>
    v === "a4"
      ? `#set page(paper: "a4", margin: (x: 41.5pt, top: 80.51pt, bottom: 89.51pt))`
      : `#set page(paper: "${v}")`,
};

export const parameters: readonly Setting[] = [paper, language, citationStyle];
