// The grid model: rows, cells and spans read from the DOM, and the layout
// that places every cell on the slots of a rectangle.
import type { GridDeclaration } from "./element";
import { classOf } from "./registry";
import { isTextElement, textElementOf } from "./text";

export interface CellBox {
  cell: Element;
  /** Index of its row. */
  row: number;
  /** Its first column. */
  column: number;
  width: number;
  height: number;
}

export interface GridLayout {
  rows: Element[];
  width: number;
  boxes: CellBox[];
  at(row: number, column: number): CellBox | undefined;
  boxOf(cell: Element): CellBox | undefined;
}

export type CellLine = "outer" | "inner";

/** Valid values of the grid attributes. */
export const validSpan = (value: string): boolean => /^[0-9]+$/.test(value) && Number(value) >= 2;
export const validWidths = (value: string): boolean => /^[1-9][0-9]*( [1-9][0-9]*)*$/.test(value);
export const validGridWidth = (value: string): boolean =>
  /^[0-9]+$/.test(value) && Number(value) >= 5 && Number(value) <= 100;
export const validFlag = (value: string): boolean => value === "";

export function isGrid(el: Element | null | undefined): boolean {
  return (classOf(el)?.grid ?? null) !== null;
}

function gridDeclaration(grid: Element): GridDeclaration | null {
  return classOf(grid)?.grid ?? null;
}

export function gridRows(grid: Element): Element[] {
  const tag = classOf(grid)?.defaultChild;
  return tag ? Array.from(grid.children).filter((c) => c.localName === tag) : [];
}

export function rowCells(row: Element): Element[] {
  const tag = classOf(row)?.defaultChild;
  return tag ? Array.from(row.children).filter((c) => c.localName === tag) : [];
}

export function gridOfRow(row: Element): Element | null {
  const parent = row.parentElement;
  return parent && isGrid(parent) && classOf(parent)?.defaultChild === row.localName ? parent : null;
}

export function gridOfCell(cell: Element): Element | null {
  const row = cell.parentElement;
  if (!row || classOf(row)?.defaultChild !== cell.localName) return null;
  return gridOfRow(row);
}

function spanOf(cell: Element, property: "colspan" | "rowspan"): number {
  const grid = gridOfCell(cell);
  const declaration = grid ? gridDeclaration(grid) : null;
  if (!declaration) return 1;
  const value = cell.getAttribute(declaration[property]);
  return value !== null && validSpan(value) ? Number(value) : 1;
}

export function colspanOf(cell: Element): number {
  return spanOf(cell, "colspan");
}

export function rowspanOf(cell: Element): number {
  return spanOf(cell, "rowspan");
}

export function gridWidths(grid: Element): number[] | undefined {
  const declaration = gridDeclaration(grid);
  const value = declaration ? grid.getAttribute(declaration.widths) : null;
  return value !== null && validWidths(value) ? value.split(" ").map(Number) : undefined;
}

export function gridWidth(grid: Element): number | undefined {
  const declaration = gridDeclaration(grid);
  const value = declaration ? grid.getAttribute(declaration.width) : null;
  return value !== null && validGridWidth(value) ? Number(value) : undefined;
}

export function gridLayout(grid: Element): GridLayout {
  const rows = gridRows(grid);
  const slots = new Map<string, CellBox>();
  const key = (r: number, c: number): string => `${r},${c}`;
  const boxes: CellBox[] = [];
  const byCell = new Map<Element, CellBox>();
  rows.forEach((row, r) => {
    let c = 0;
    for (const cell of rowCells(row)) {
      while (slots.has(key(r, c))) c++;
      const box: CellBox = { cell, row: r, column: c, width: colspanOf(cell), height: rowspanOf(cell) };
      for (let i = 0; i < box.height; i++) {
        for (let j = 0; j < box.width; j++) {
          // The earlier box keeps a slot two boxes claim.
          if (!slots.has(key(r + i, c + j))) slots.set(key(r + i, c + j), box);
        }
      }
      boxes.push(box);
      byCell.set(cell, box);
      c += box.width;
    }
  });
  let width = 1;
  for (const [k] of slots) {
    const [r, c] = k.split(",").map(Number);
    if (r < rows.length) width = Math.max(width, c + 1);
  }
  return {
    rows,
    width,
    boxes,
    at: (row, column) =>
      row >= 0 && row < rows.length && column >= 0 && column < width ? slots.get(key(row, column)) : undefined,
    boxOf: (cell) => byCell.get(cell),
  };
}

export function columnCount(grid: Element): number {
  return gridLayout(grid).width;
}

/** The text element holding the node, when it is a cell of a grid (a note inside a cell is not). */
export function cellOf(node: Node): Element | null {
  const te = isTextElement(node) ? (node as Element) : textElementOf(node);
  return te && gridOfCell(te) ? te : null;
}

export function cellContext(node: Node): { grid: Element; row: Element; cell: Element } | null {
  const cell = cellOf(node);
  const grid = cell ? gridOfCell(cell) : null;
  return cell && grid ? { grid, row: cell.parentElement as Element, cell } : null;
}

export function cellLines(cell: Element): { above: CellLine | undefined; below: CellLine | undefined } {
  const grid = gridOfCell(cell);
  const declaration = grid ? gridDeclaration(grid) : null;
  if (!grid || !declaration) return { above: undefined, below: undefined };
  const layout = gridLayout(grid);
  const box = layout.boxOf(cell);
  if (!box) return { above: undefined, below: undefined };
  const above = cell.hasAttribute(declaration.lineAbove) ? (box.row === 0 ? "outer" : "inner") : undefined;
  const below = cell.hasAttribute(declaration.lineBelow)
    ? box.row + box.height >= layout.rows.length
      ? "outer"
      : "inner"
    : undefined;
  return { above, below };
}

const THICKNESS: Record<CellLine, string> = { outer: "0.08em", inner: "0.05em" };

/** "stroke: (top: …, bottom: …)" for a cell with lines, else undefined. */
export function cellStroke(cell: Element): string | undefined {
  const { above, below } = cellLines(cell);
  const sides: string[] = [];
  if (above) sides.push(`top: ${THICKNESS[above]}`);
  if (below) sides.push(`bottom: ${THICKNESS[below]}`);
  return sides.length > 0 ? `stroke: (${sides.join(", ")})` : undefined;
}
