import { describe, expect, it } from "vitest";
import {
  cellContext,
  cellLines,
  cellOf,
  cellStroke,
  colspanOf,
  gridLayout,
  gridOfCell,
  gridWidth,
  gridWidths,
  isGrid,
  rowspanOf,
} from "../../src/editor/grid";
import { classFor } from "../../src/editor/registry";
import { body, output, t, Z } from "./helpers";

type Cell = string | { text?: string; attrs?: string };
const cellHtml = (c: Cell): string =>
  typeof c === "string" ? `<w-cell>${t(c)}</w-cell>` : `<w-cell ${c.attrs ?? ""}>${t(c.text ?? "")}</w-cell>`;

function table(rows: Cell[][], attrs = "", caption = "", title = ""): HTMLElement {
  const html =
    `<w-table ${attrs}><w-caption-title>${t(title)}</w-caption-title><w-table-caption>${t(caption)}</w-table-caption>` +
    rows.map((r) => `<w-row>${r.map(cellHtml).join("")}</w-row>`).join("") +
    "</w-table>";
  return body(html).firstElementChild as HTMLElement;
}

/** The layout as text: one line per row, the index of the box owning each slot ("." for none). */
function picture(grid: HTMLElement): string[] {
  const layout = gridLayout(grid);
  return layout.rows.map((_, r) =>
    Array.from({ length: layout.width }, (_, c) => {
      const box = layout.at(r, c);
      return box ? String(layout.boxes.indexOf(box)) : ".";
    }).join(""),
  );
}

describe("grid layout", () => {
  it("places spanning cells and leaves holes", () => {
    const grid = table([
      [{ text: "a", attrs: 'colspan="2"' }, { text: "b", attrs: 'rowspan="2"' }],
      ["c"],
      ["d", "e", "f", "g"],
    ]);
    expect(picture(grid)).toEqual(["001.", "2.1.", "3456"]);
    const layout = gridLayout(grid);
    expect(layout.width).toBe(4);
    expect(layout.boxes[1]).toMatchObject({ row: 0, column: 2, width: 1, height: 2 });
    expect(layout.at(-1, 0)).toBeUndefined();
    expect(layout.at(0, 4)).toBeUndefined();
    expect(layout.boxOf(grid.querySelectorAll("w-cell")[2])).toBe(layout.boxes[2]);
  });

  it("grows the width for a row pushed right by rowspans, not for spans below the last row", () => {
    const grid = table([
      [{ text: "a", attrs: 'rowspan="2"' }, { text: "b", attrs: 'rowspan="5"' }],
      ["c"],
    ]);
    expect(picture(grid)).toEqual(["01.", "012"]);
  });

  it("lets the earlier box keep a slot two boxes claim", () => {
    const grid = table([
      ["a", { text: "b", attrs: 'rowspan="2"' }],
      [{ text: "c", attrs: 'colspan="2"' }],
    ]);
    // c starts at column 0 and claims (1, 1), which b owns.
    expect(picture(grid)).toEqual(["01", "21"]);
    expect(gridLayout(grid).boxes[2]).toMatchObject({ column: 0, width: 2 });
  });

  it("reads spans and grid attributes only where they are valid", () => {
    const grid = table([[{ attrs: 'colspan="1" rowspan="03"' }, { attrs: 'colspan="x"' }]], 'widths="1 2 3" width="100"');
    const [a, b] = Array.from(grid.querySelectorAll("w-cell"));
    expect([colspanOf(a), rowspanOf(a), colspanOf(b)]).toEqual([1, 3, 1]);
    expect([gridWidths(grid), gridWidth(grid)]).toEqual([[1, 2, 3], 100]);
    const validWidths = (v: string) => classFor("w-table")?.validAttribute("widths", v);
    expect(["1", "1 2", "01 2", "1  2", "0", " 1"].map(validWidths)).toEqual([true, true, false, false, false, false]);
    const loose = document.createElement("w-cell");
    loose.setAttribute("colspan", "3");
    expect(colspanOf(loose)).toBe(1);
    expect(gridOfCell(loose)).toBeNull();
    expect(isGrid(grid)).toBe(true);
  });

  it("finds the cell and grid of a node", () => {
    const grid = body(
      `<w-table><w-caption-title>${Z}${Z}</w-caption-title><w-table-caption>${Z}${Z}</w-table-caption>` +
        `<w-row><w-cell>${Z}x<w-footnote><w-footnote-icon></w-footnote-icon>${t("n")}</w-footnote>${Z}</w-cell></w-row></w-table>`,
    ).firstElementChild as HTMLElement;
    const note = grid.querySelector("w-footnote")?.lastChild as Node;
    const cell = grid.querySelector("w-cell") as Element;
    expect(cellOf(note)).toBeNull();
    expect(cellOf(cell.firstChild as Node)).toBe(cell);
    expect(cellContext(cell.firstChild as Node)).toEqual({ grid, row: grid.querySelector("w-row"), cell });
    expect(cellContext(note)).toBeNull();
    expect(cellOf(grid.querySelector("w-table-caption")?.firstChild as Node)).toBeNull();
  });
});

describe("cell lines and table output", () => {
  it("draws outer lines on the edges of the table and inner lines inside", () => {
    const grid = table([
      [{ text: "a", attrs: 'line-above=""' }, { text: "b", attrs: 'line-below="" rowspan="2"' }],
      [{ text: "c", attrs: 'line-above="" line-below=""' }],
      [{ text: "d", attrs: 'line-below=""' }, "e"],
    ]);
    const [a, b, c, d, e] = Array.from(grid.querySelectorAll("w-cell"));
    expect([a, b, c, d, e].map(cellLines)).toEqual([
      { above: "outer", below: undefined },
      { above: undefined, below: "inner" },
      { above: "inner", below: "inner" },
      { above: undefined, below: "outer" },
      { above: undefined, below: undefined },
    ]);
    expect(cellStroke(a)).toBe("stroke: (top: 0.08em)");
    expect(cellStroke(c)).toBe("stroke: (top: 0.05em, bottom: 0.05em)");
    expect(cellStroke(e)).toBeUndefined();
    expect(output(c)).toBe("table.cell(stroke: (top: 0.05em, bottom: 0.05em))[c]");
    expect(output(b)).toBe("table.cell(rowspan: 2, stroke: (bottom: 0.05em))[b]");
    expect(output(e)).toBe("[e]");
  });

  it("writes a table with widths, width, caption title, header and label", () => {
    const grid = table(
      [
        ["H1", { text: "H_2", attrs: 'colspan="2"' }],
        ["a", "b", "c"],
        [],
        ["d"],
      ],
      'widths="2 1 1" width="80" header="" w-id="t1"',
      "Numbers",
      "Title",
    );
    expect(output(grid)).toBe(
      "#Table(\n  columns: (2fr, 1fr, 1fr),\n  width: 80%,\n  caption-title: [Title],\n  caption: [Numbers],\n" +
        "  header: ([H1], table.cell(colspan: 2)[H\\_2],),\n  [a], [b], [c],\n  [d],\n) <t1>",
    );
  });

  it("writes the column count without widths, and a lone header row", () => {
    expect(output(table([["a", "b"]], 'header=""'))).toBe("#Table(\n  columns: 2,\n  caption: [],\n  header: ([a], [b],),\n)");
    expect(output(table([["a"], ["b", "c", "d"]], 'width="4"'))).toBe("#Table(\n  columns: 3,\n  caption: [],\n  [a],\n  [b], [c], [d],\n)");
  });
});
