import { describe, expect, it } from "vitest";
import "../../src/editor/formatsCommands";
import { canonical, doc, violations, type Doc } from "./formatHelpers";
import { gridRows, rowCells } from "../../src/editor/grid";
import { cellOf } from "../../src/editor/grid";
import { EDGE, inlineNodes, isTextNode } from "../../src/editor/text";
import { mergeCells, tableQueries } from "../../src/editor/tableEdit";
import { ScratchEdit } from "../../src/editor/repair";

const CAPTIONS = "<w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption>";
const FLAGS: Record<string, [string, string]> = {
  "^": ["line-above", ""],
  _: ["line-below", ""],
};

/**
 * A table written as rows split by "/" and cells by "|"; a cell may end in
 * attributes: "a{c2}{r2}{^}{_}" (colspan, rowspan, line above, line below).
 */
function table(spec: string, attributes = ""): string {
  const rows = spec.split("/").map((row) =>
    row
      .split("|")
      .map((cell) => {
        let attrs = "";
        const text = cell.replace(/\{([cr])(\d+)\}|\{([\^_])\}/g, (_, kind: string, n: string, flag: string) => {
          if (flag) attrs += ` ${FLAGS[flag][0]}=""`;
          else attrs += ` ${kind === "c" ? "colspan" : "rowspan"}="${n}"`;
          return "";
        });
        return `<w-cell${attrs}>¦${text}¦</w-cell>`;
      })
      .join(""),
  );
  return `<w-table${attributes}>${CAPTIONS}${rows.map((r) => `<w-row>${r}</w-row>`).join("")}</w-table>`;
}

/** The grid in the notation of `table`, "‸" marking the cell of the focus and "⏎" a line break. */
function shownGrid(d: Doc): string {
  const grid = d.root.querySelector("w-table");
  if (!grid) return "(no table)";
  const s = d.editor.selection;
  const focusCell = s ? cellOf(s.focus.node) : null;
  return gridRows(grid)
    .map((row) =>
      rowCells(row)
        .map((cell) => {
          let text = inlineNodes(cell)
            .map((n) => (isTextNode(n) ? n.data.split(EDGE).join("") : n.localName === "w-line-break" ? "⏎" : `<${n.localName}>`))
            .join("");
          if (cell.getAttribute("colspan")) text += `{c${cell.getAttribute("colspan")}}`;
          if (cell.getAttribute("rowspan")) text += `{r${cell.getAttribute("rowspan")}}`;
          if (cell.hasAttribute("line-above")) text += "{^}";
          if (cell.hasAttribute("line-below")) text += "{_}";
          return cell === focusCell ? text + "‸" : text;
        })
        .join("|"),
    )
    .join("/");
}

type Case = [name: string, grid: string, command: string, arg: unknown, after: string, entries?: number];

describe("table commands", () => {
  const cases: Case[] = [
    ["nextCell goes to the next cell in layout order", "a‸|b{r2}/c", "nextCell", undefined, "a|b{r2}‸/c", 0],
    ["nextCell past the last cell adds a row as wide as the grid", "a|b/c{c2}‸", "nextCell", undefined, "a|b/c{c2}/‸|"],
    ["previousCell", "a|b‸/c|d", "previousCell", undefined, "a‸|b/c|d", 0],
    ["a row below a rowspan-2 cell goes under both its rows", "a{r2}‸|b/c", "insertRow", "below", "a{r2}|b/c/‸|"],
    ["a row inside a rowspan-2 cell makes it taller and has one cell fewer", "a{r2}|b‸/c", "insertRow", "below", "a{r3}|b/‸/c"],
    ["insertRow above", "a|b/c|d‸", "insertRow", "above", "a|b/‸|/c|d"],
    ["a column right of a colspan-2 cell comes after its second column", "a{c2}‸|x/b|c|y", "insertColumn", "right", "a{c2}|‸|x/b|c||y"],
    ["a cell spanning the new boundary grows instead", "a‸|b/c{c2}", "insertColumn", "right", "a|‸|b/c{c3}"],
    ["insertColumn left", "a|b‸/c|d", "insertColumn", "left", "a|‸|b/c||d"],
    ["deleting the top row of a rowspan-2 cell moves it down", "a{r2}‸|b/c", "deleteRow", undefined, "a‸|c"],
    ["deleting the second row of a rowspan-2 cell shrinks it", "a{r2}|b/c‸", "deleteRow", undefined, "a|b‸"],
    ["deleteColumn shrinks a wide cell and removes the others", "a{c2}/b|c‸", "deleteColumn", undefined, "a/b‸"],
    ["merging along a row joins with a space", "a‸|b", "mergeCells", undefined, "a b{c2}‸"],
    ["merging down joins with a line break", "a‸/b", "mergeCells", "down", "a⏎b{r2}‸/"],
    ["empty cells add no separator", "a[||b]", "mergeCells", undefined, "a b{c3}‸"],
    ["merging takes in a spanning cell the selection cuts through", "a[|b/c{c2}/d]|e", "mergeCells", undefined, "a b⏎c⏎d e{c2}{r3}‸//"],
    ["splitting a 2 × 2 cell gives three new empty cells", "a{c2}{r2}‸|x/y", "splitCell", undefined, "a‸||x/||y"],
    ["toggleLine above sets the line on every selected cell", "a[{^}|b]", "toggleLine", "above", "a{^}|b{^}‸"],
    ["toggleLine removes it when all have it", "a[{_}|b{_}]", "toggleLine", "below", "a|b‸"],
  ];

  it.each(cases)("%s", (_, grid, command, arg, after, entries = 1) => {
    const d = doc(table(grid));
    const before = canonical(d.root);
    d.run(command, arg);
    expect(shownGrid(d)).toBe(after);
    expect(violations(d)).toEqual([]);
    expect(d.editor.undoStack.length).toBe(entries);
    d.editor.undo();
    expect(canonical(d.root)).toBe(before);
  });

  it("does nothing where there is nothing to do", () => {
    for (const [grid, command] of [
      ["a‸|b", "previousCell"],
      ["a|b‸", "mergeCells"],
      ["a‸|b", "splitCell"],
    ]) {
      const d = doc(table(grid));
      const before = d.root.innerHTML;
      d.run(command);
      expect(d.root.innerHTML).toBe(before);
      expect(d.editor.undoStack.length).toBe(0);
    }
  });

  it("keeps widths in step with the columns", () => {
    const d = doc(table("a‸|b", ' widths="1 3"'));
    d.run("insertColumn", "right");
    expect(d.root.querySelector("w-table")?.getAttribute("widths")).toBe("1 1 3");
    d.run("deleteColumn");
    d.run("deleteColumn");
    expect(shownGrid(d)).toBe("a‸");
    expect(d.root.querySelector("w-table")?.getAttribute("widths")).toBe("1");
  });

  it.each([
    ["after it", `${table("a‸")}<w-paragraph>¦x¦</w-paragraph>`, "<w-paragraph>¦‸x¦</w-paragraph>"],
    ["before it", `<w-paragraph>¦x¦</w-paragraph>${table("a‸")}`, "<w-paragraph>¦x‸¦</w-paragraph>"],
    ["in a new paragraph", table("a‸"), "<w-paragraph>¦‸¦</w-paragraph>"],
  ])("deleting the only row removes the table, caret %s", (_, html, after) => {
    for (const command of ["deleteRow", "deleteColumn"]) {
      const d = doc(html);
      const before = canonical(d.root);
      d.run(command);
      expect(d.shown()).toBe(after);
      d.editor.undo();
      expect(canonical(d.root)).toBe(before);
    }
  });

  it("toggles the header", () => {
    const d = doc(table("a‸|b"));
    expect(tableQueries(d.editor).header).toBe(false);
    d.run("toggleHeader");
    expect(d.root.querySelector("w-table")?.getAttribute("header")).toBe("");
    expect(tableQueries(d.editor).header).toBe(true);
    d.run("toggleHeader");
    expect(d.root.querySelector("w-table")?.hasAttribute("header")).toBe(false);
  });

  it("answers the toolbar's queries", () => {
    const q = (grid: string) => tableQueries(doc(table(grid)).editor);
    expect(q("a‸|b/c|d")).toMatchObject({ merge: true, mergeDown: true, split: false, lineAbove: false });
    expect(q("a|b{r2}‸/c")).toMatchObject({ merge: false, mergeDown: false, split: true });
    expect(q("a[{^}|b{^}]")).toMatchObject({ lineAbove: true, lineBelow: false });
    expect(tableQueries(doc("<w-paragraph>¦a‸¦</w-paragraph>").editor).header).toBe(null);
  });
});

describe("on a detached copy", () => {
  it("runs through any edit interface and keeps the changes there", () => {
    const d = doc(table("a‸|b"));
    const copy = d.root.cloneNode(true) as Element;
    const cell = copy.querySelector("w-cell")!.firstChild as Text;
    const edit = new ScratchEdit(copy, { anchor: { node: cell, offset: 2 }, focus: { node: cell, offset: 2 } });
    mergeCells(edit, false);
    expect(copy.querySelector("w-cell")?.getAttribute("colspan")).toBe("2");
    expect(copy.querySelectorAll("w-cell").length).toBe(1);
    expect(d.root.querySelectorAll("w-cell").length).toBe(2);
  });
});
