// The four looks of the document template.
import type { LookRecord } from "../../editor/template";
import { documentOutput } from "./output";
import { basicCss, basicPreamble, preambleHead } from "./looksBasic";
import { parameters } from "./parameters";
import { metropole } from "./looks/metropole";
import { micro } from "./looks/micro";
import { modern } from "./looks/modern";

export { preambleHead };

export const looks: readonly LookRecord[] = [
  {
    name: "basic",
    label: "Basic",
    description: "A plain document: title, sections, lists, figures, footnotes and references.",
    output: documentOutput(basicPreamble),
    parameters,
    example: () => import("./looks/basic/example").then((m) => m.example),
    css: basicCss,
  },
  modern,
  micro,
  metropole,
];
