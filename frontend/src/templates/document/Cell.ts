import { element } from "../../editor/element";
import { inlineOutput } from "../../output/quorel";
import { cellStroke, colspanOf, rowspanOf, validFlag, validSpan } from "../../editor/grid";

// A table cell taking the given inline elements.
export const cellElement = (inline: readonly string[]) => element("w-cell", {
  label: "Cell",
  schema: {
    content: "text",
    inline,
    keepWhenEmpty: true,
    blocks: false,
    joins: false,
    attributes: [
      { name: "colspan", valid: validSpan },
      { name: "rowspan", valid: validSpan },
      { name: "line-above", valid: validFlag },
      { name: "line-below", valid: validFlag },
    ],
  },
  enter: { all: "line-break", next: null },
  output: (el) => {
    const args: string[] = [];
    const colspan = colspanOf(el);
    const rowspan = rowspanOf(el);
    if (colspan > 1) args.push(`colspan: ${colspan}`);
    if (rowspan > 1) args.push(`rowspan: ${rowspan}`);
    const stroke = cellStroke(el);
    if (stroke !== undefined) args.push(stroke);
    return (args.length > 0 ? `table.cell(${args.join(", ")})` : "") + `[${inlineOutput(el)}]`;
  },
});

export const Cell = cellElement([
  "w-line-break", "w-footnote", "w-ref", "w-cite", "w-quorel", "w-space", "w-math", "w-inline-quote",
]);
