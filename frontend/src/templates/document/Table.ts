import { element, type ElementClass } from "../../editor/element";
import type { CaptionedOptions } from "./Figure";
import { icons } from "../../view/icons";
import { captionTitle, labelOf, elementOutput } from "../../output/quorel";
import { gridRows, gridWidth, gridWidths, columnCount, rowCells, validFlag, validGridWidth, validWidths } from "../../editor/grid";
import { childOf, outputOf } from "./common";
import { withGridView } from "../../view/gridView";

export const TABLE_GRID = {
  colspan: "colspan",
  rowspan: "rowspan",
  widths: "widths",
  width: "width",
  header: "header",
  lineAbove: "line-above",
  lineBelow: "line-below",
};

/** The table; other templates change its supplement, its numbering and its caption title. */
export function tableElement(options: Omit<CaptionedOptions, "floatable"> = {}): ElementClass {
  const titled = options.captionTitle ?? true;
  const targeted = options.referenceable ?? true;
  return withGridView(element("w-table", {
    label: "Table",
    schema: {
      content: "children",
      children: ["w-row"],
      parts: [...(titled ? ["w-caption-title"] : []), "w-table-caption"],
      defaultChild: "w-row",
      keepWhenEmpty: true,
      grid: TABLE_GRID,
      attributes: [
        { name: "widths", valid: validWidths },
        { name: "width", valid: validGridWidth },
        { name: "header", valid: validFlag },
      ],
    },
    icon: icons.table,
    insert: { shortcut: "t" },
    outline: true,
    ...(targeted ? { target: { supplement: options.supplement ?? "Table", counter: "table", numbering: options.numbering } } : {}),
    word: { table: true },
    quorel: "Table",
    output: (el) => {
      const widths = gridWidths(el);
      const columns = widths ? `(${widths.map((w) => `${w}fr`).join(", ")})` : String(columnCount(el));
      let out = `#Table(\n  columns: ${columns},\n`;
      const width = gridWidth(el);
      if (width !== undefined) out += `  width: ${width}%,\n`;
      const title = titled ? captionTitle(childOf(el, "w-caption-title")) : "";
      if (title !== "") out += `  ${title},\n`;
      out += `  caption: [${outputOf(childOf(el, "w-table-caption"))}],\n`;
      const rows = gridRows(el);
      let body = rows;
      if (el.hasAttribute("header") && rows.length > 0) {
        out += `  header: (${rowCells(rows[0]).map(elementOutput).join(", ")},),\n`;
        body = rows.slice(1);
      }
      for (const row of body) {
        const cells = rowCells(row);
        if (cells.length > 0) out += `  ${cells.map(elementOutput).join(", ")},\n`;
      }
      return `${out})${targeted ? labelOf(el) : ""}`;
    },
  }));
}

export const Table = tableElement();
