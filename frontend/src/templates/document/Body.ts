import { element, type AttributeDeclaration, type ElementClass } from "../../editor/element";
import type { LookRecord, Setting } from "../../editor/template";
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

export interface BodyOptions {
  label?: string;
  /** Its whole list of child tags, in place of the `document` template's and the extra ones. */
  children?: readonly string[];
  /** The settings of a template without looks (it then has no `look` attribute). */
  parameters?: readonly Setting[];
}

/** The root of a template: its extra child tags and its looks (or its settings) decide its attributes. */
export function bodyElement(extraChildren: readonly string[], looks: readonly LookRecord[], options: BodyOptions = {}): ElementClass {
  const names = looks.map((look) => look.name);
  const attributes: AttributeDeclaration[] = [
    { name: "title-font", valid: isFont },
    { name: "text-font", valid: isFont },
    ...settingsAttributes([...looks.map((look) => look.parameters ?? []), options.parameters ?? []]),
  ];
  if (looks.length > 0) attributes.push({ name: "look", valid: (value) => names.includes(value) });
  return element("w-body", {
    label: options.label ?? "Document",
    schema: {
      content: "children",
      defaultChild: "w-paragraph",
      children: options.children ?? [...BODY_CHILDREN, ...extraChildren],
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
