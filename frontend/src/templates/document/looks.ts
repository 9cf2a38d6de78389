// The four looks of the document template.
import type { LookRecord } from "../../editor/template";
import { credits } from "../credits";
import { documentOutput } from "./output";
import { basicCss, basicPreamble, preambleHead } from "./looksBasic";
import { metropoleParameters, microParameters, modernParameters, parameters } from "./parameters";

export { preambleHead };

export const looks: readonly LookRecord[] = [
  {
    name: "basic",
    label: "Basic",
    description: "A plain document: title, sections, lists, figures, footnotes and references.",
    output: documentOutput(basicPreamble),
    parameters,
    css: basicCss,
  },
  {
    name: "modern",
    label: "Modern",
    description: "Chapters with a blue banner, and the captions of the figures in the wide margin at their left.",
    output: documentOutput(preambleHead("modern", "style")),
    parameters: modernParameters,
  },
  {
    name: "micro",
    label: "Humble",
    description:
      "Based on the manual of the microtype package, by its authors. A clever use of the left margin.",
    output: documentOutput(preambleHead("micro")),
    parameters: microParameters,
    credit: credits.micro,
  },
  {
    name: "metropole",
    label: "Metropole",
    description: "A report in the Swiss style: a bar of color, clean sans-serif headings, generous leading, one accent color.",
    output: documentOutput(preambleHead("metropole")),
    parameters: metropoleParameters,
    credit: credits.metropole,
  },
];
