import { element, type AttributeDeclaration, type ElementClass } from "../../editor/element";
import type { LookRecord } from "../../editor/template";
import { fontOf, isFont, quorelFonts } from "../../output/fonts";
import { blocksOutput } from "../../output/quorel";
import { settingsAttributes } from "../../output/settings";
import { looks } from "./looks";

export const BODY_CHILDREN = [
  "w-title",
  "w-subtitle",
  "w-author",
  "w-date",
  "w-section",
  "w-subsection",
  "w-subsubsection",
  "w-subsubsubsection",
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
  "w-page-break",
  "w-rule",
  "w-bibliography",
  "w-quorel-block",
  "w-empty-line",
  "w-table-of-contents",
  "w-table-of-figures",
];

/** The root of a template: its extra child tags and its looks decide its attributes. */
export function bodyElement(extraChildren: readonly string[], looks: readonly LookRecord[]): ElementClass {
  const names = looks.map((look) => look.name);
  const attributes: AttributeDeclaration[] = [
    { name: "title-font", valid: isFont },
    { name: "text-font", valid: isFont },
    ...settingsAttributes(looks.map((look) => look.parameters ?? [])),
    { name: "look", valid: (value) => names.includes(value) },
  ];
  return element("w-body", {
    label: "Document",
    schema: {
      content: "children",
      defaultChild: "w-paragraph",
      children: [...BODY_CHILDREN, ...extraChildren],
      attributes,
    },
    output: (el) => {
      const font = fontOf(el, "text-font");
      const fontLine = font !== undefined ? `#set text(font: ${quorelFonts(font)})\n\n` : "";
      return fontLine + blocksOutput(el, "\n\n");
    },
  });
}

export const Body = bodyElement([], looks);
