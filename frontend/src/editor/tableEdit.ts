// Table editing: moving between cells, rows and columns, merging and splitting
// cells, the header row and the lines of cells. The grid is read afresh for
// every command; all placements below use the layout read before the change.
import type { GridDeclaration } from "./element";
import { cellContext, cellOf, gridLayout, gridOfCell, gridWidths, type CellBox, type GridLayout } from "./grid";
import { newElement } from "./newElement";
import { lastStop, orderedEnds, positionAfter, positionBefore, firstStopIn, normalizePosition } from "./position";
import { classFor, classOf, lineBreakClass } from "./registry";
import { insert, makeElement, makeText, moveAll, remove, setAttribute, type Edit } from "./repair";
import { EDGE, contentNodes, isEmptyText } from "./text";
import { caretAt, editTransaction } from "./formatsEdit";

interface Context {
  grid: Element;
  declaration: GridDeclaration;
  layout: GridLayout;
  box: CellBox;
}

/** The grid, its layout and the box of the cell at the selection's focus. */
export function tableContext(edit: Edit): Context | null {
  const s = edit.selection;
  if (!s) return null;
  const found = cellContext(normalizePosition(s.focus).node);
  const declaration = found ? classOf(found.grid)?.grid : null;
  if (!found || !declaration) return null;
  const layout = gridLayout(found.grid);
  const box = layout.boxOf(found.cell);
  return box ? { grid: found.grid, declaration, layout, box } : null;
}

function setSpan(cell: Element, attribute: string, n: number): void {
  setAttribute(cell, attribute, n > 1 ? String(n) : null);
}

/** A detached cell of the row's default tag holding its two edge characters. */
function newCell(grid: Element): Element {
  const rowTag = classOf(grid)?.defaultChild ?? "";
  const cell = makeElement(classFor(rowTag)?.defaultChild ?? "");
  cell.appendChild(makeText(EDGE + EDGE));
  return cell;
}

function caretToCell(edit: Edit, cell: Element | undefined): void {
  const stop = cell ? lastStop(cell) : null;
  if (stop) caretAt(edit, stop.pos);
}

/** The first cell of the row whose box starts at a column of at least c (more than c when `after`). */
function cellFrom(layout: GridLayout, row: number, c: number, after = false): Element | null {
  const box = layout.boxes.find((b) => b.row === row && (after ? b.column > c : b.column >= c));
  return box?.cell ?? null;
}

/** Inserts a row before row n (at the end when n is the number of rows); returns it. */
function insertRowAt(ctx: Context, n: number): Element {
  const { grid, declaration, layout } = ctx;
  const covered = new Set<number>();
  for (const b of layout.boxes) {
    if (b.row < n && n < b.row + b.height) {
      setSpan(b.cell, declaration.rowspan, b.height + 1);
      for (let c = b.column; c < b.column + b.width; c++) covered.add(c);
    }
  }
  const row = makeElement(classOf(grid)?.defaultChild ?? "");
  for (let c = 0; c < layout.width; c++) if (!covered.has(c)) row.appendChild(newCell(grid));
  insert(row, grid, layout.rows[n] ?? null);
  return row;
}

function firstCellOf(row: Element): Element | undefined {
  return Array.from(row.children)[0];
}

export function nextCell(edit: Edit, forward: boolean): void {
  const ctx = tableContext(edit);
  if (!ctx) return;
  const i = ctx.layout.boxes.indexOf(ctx.box);
  const other = ctx.layout.boxes[forward ? i + 1 : i - 1];
  if (other) {
    editTransaction(edit, () => caretToCell(edit, other.cell));
  } else if (forward) {
    editTransaction(edit, () => caretToCell(edit, firstCellOf(insertRowAt(ctx, ctx.layout.rows.length))));
  }
}

export function insertRow(edit: Edit, below: boolean): void {
  const ctx = tableContext(edit);
  if (!ctx) return;
  const n = below ? ctx.box.row + ctx.box.height : ctx.box.row;
  editTransaction(edit, () => caretToCell(edit, firstCellOf(insertRowAt(ctx, n))));
}

export function insertColumn(edit: Edit, right: boolean): void {
  const ctx = tableContext(edit);
  if (!ctx) return;
  const { grid, declaration, layout, box } = ctx;
  const n = right ? box.column + box.width : box.column;
  editTransaction(edit, () => {
    const widths = gridWidths(grid);
    if (widths) {
      const copy = widths[right ? n - 1 : n] ?? widths[widths.length - 1];
      widths.splice(n, 0, copy);
      setAttribute(grid, declaration.widths, widths.join(" "));
    }
    const grown = new Set<CellBox>();
    let caretCell: Element | undefined;
    layout.rows.forEach((row, t) => {
      const at = layout.at(t, n);
      if (at && at.column < n) {
        if (!grown.has(at)) setSpan(at.cell, declaration.colspan, at.width + 1);
        grown.add(at);
        return;
      }
      const cell = newCell(grid);
      insert(cell, row, cellFrom(layout, t, n));
      if (t === box.row) caretCell = cell;
    });
    caretToCell(edit, caretCell);
  });
}

/** Removes the whole grid; the caret goes after it, before it, or into a new block in its place. */
function deleteGrid(edit: Edit, grid: Element): void {
  const root = edit.root;
  const p = positionAfter(root, grid) ?? positionBefore(root, grid);
  if (!p) {
    const parent = grid.parentElement as Element;
    const tag = classOf(parent)?.defaultChild;
    const block = tag ? newElement(root.ownerDocument, tag) : null;
    if (block) {
      insert(block, parent, grid);
      const stop = firstStopIn(block);
      if (stop) caretAt(edit, stop.pos);
    }
  }
  remove(grid);
  if (p) caretAt(edit, p);
}

export function deleteRow(edit: Edit): void {
  const ctx = tableContext(edit);
  if (!ctx) return;
  const { grid, declaration, layout, box } = ctx;
  editTransaction(edit, () => {
    if (layout.rows.length === 1) return deleteGrid(edit, grid);
    const t = box.row;
    const next = layout.rows[t + 1];
    for (const b of layout.boxes) {
      if (b.row < t && t < b.row + b.height) setSpan(b.cell, declaration.rowspan, b.height - 1);
      else if (b.row === t && b.height > 1 && next) {
        setSpan(b.cell, declaration.rowspan, b.height - 1);
        edit.moveNode(b.cell, next, cellFrom(layout, t + 1, b.column, true));
      }
    }
    remove(layout.rows[t]);
    if (grid.contains(box.cell)) return caretToCell(edit, box.cell);
    const after = gridLayout(grid);
    caretToCell(edit, after.at(Math.min(t, after.rows.length - 1), box.column)?.cell);
  });
}

export function deleteColumn(edit: Edit): void {
  const ctx = tableContext(edit);
  if (!ctx) return;
  const { grid, declaration, layout, box } = ctx;
  editTransaction(edit, () => {
    if (layout.width === 1) return deleteGrid(edit, grid);
    const c = box.column;
    const widths = gridWidths(grid);
    if (widths && c < widths.length) {
      widths.splice(c, 1);
      setAttribute(grid, declaration.widths, widths.length > 0 ? widths.join(" ") : null);
    }
    for (const b of layout.boxes) {
      if (b.column > c || c >= b.column + b.width) continue;
      if (b.width > 1) setSpan(b.cell, declaration.colspan, b.width - 1);
      else remove(b.cell);
    }
    if (grid.contains(box.cell)) return caretToCell(edit, box.cell);
    const after = gridLayout(grid);
    caretToCell(edit, after.at(box.row, Math.min(c, after.width - 1))?.cell);
  });
}

interface Rect {
  top: number;
  left: number;
  bottom: number;
  right: number;
}

const rectOf = (b: CellBox): Rect => ({ top: b.row, left: b.column, bottom: b.row + b.height, right: b.column + b.width });
const union = (a: Rect, b: Rect): Rect => ({
  top: Math.min(a.top, b.top),
  left: Math.min(a.left, b.left),
  bottom: Math.max(a.bottom, b.bottom),
  right: Math.max(a.right, b.right),
});
const overlaps = (a: Rect, b: Rect): boolean => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const within = (a: Rect, outer: Rect): boolean =>
  a.left >= outer.left && a.right <= outer.right && a.top >= outer.top && a.bottom <= outer.bottom;

/** Every box inside the smallest rectangle that holds both boxes and cuts through no box. */
export function closure(layout: GridLayout, a: CellBox, b: CellBox): CellBox[] {
  let rect = union(rectOf(a), rectOf(b));
  for (let grew = true; grew; ) {
    grew = false;
    for (const box of layout.boxes) {
      const r = rectOf(box);
      if (overlaps(r, rect) && !within(r, rect)) {
        rect = union(rect, r);
        grew = true;
      }
    }
  }
  return layout.boxes.filter((box) => within(rectOf(box), rect));
}

/** The boxes of the two selected cells' closure, when the ends lie in two cells of the caret's grid. */
function selectedBoxes(edit: Edit, ctx: Context): CellBox[] | null {
  const s = edit.selection;
  if (!s) return null;
  const [start, end] = orderedEnds(s).map(normalizePosition);
  const a = cellOf(start.node);
  const b = cellOf(end.node);
  if (!a || !b || a === b) return null;
  if (gridOfCell(a) !== ctx.grid || gridOfCell(b) !== ctx.grid) return [];
  const boxA = ctx.layout.boxOf(a);
  const boxB = ctx.layout.boxOf(b);
  return boxA && boxB ? closure(ctx.layout, boxA, boxB) : [];
}

function mergeCandidates(edit: Edit, ctx: Context, down: boolean): CellBox[] {
  const selected = selectedBoxes(edit, ctx);
  if (selected) return selected;
  const { layout, box } = ctx;
  const neighbour = down ? layout.at(box.row + box.height, box.column) : layout.at(box.row, box.column + box.width);
  return neighbour ? closure(layout, box, neighbour) : [];
}

export function mergeCells(edit: Edit, down: boolean): void {
  const ctx = tableContext(edit);
  if (!ctx) return;
  const boxes = mergeCandidates(edit, ctx, down);
  if (boxes.length < 2) return;
  const [a, ...others] = boxes;
  const rect = boxes.map(rectOf).reduce(union);
  const lineBreak = lineBreakClass();
  const breakTag = (classOf(a.cell)?.allowedInline ?? []).find((tag) => lineBreak !== null && classFor(tag) === lineBreak);
  editTransaction(edit, () => {
    let row = a.row;
    for (const b of others) {
      if (!isEmptyText(b.cell)) {
        const separator = b.row === row || breakTag === undefined ? makeText(" ") : makeElement(breakTag);
        insert(separator, a.cell, null);
        row = b.row;
        moveAll(contentNodes(b.cell), a.cell);
      }
      remove(b.cell);
    }
    setSpan(a.cell, ctx.declaration.colspan, rect.right - rect.left);
    setSpan(a.cell, ctx.declaration.rowspan, rect.bottom - rect.top);
  });
}

export function splitCell(edit: Edit): void {
  const ctx = tableContext(edit);
  if (!ctx) return;
  const { grid, declaration, layout, box } = ctx;
  if (box.width === 1 && box.height === 1) return;
  editTransaction(edit, () => {
    setSpan(box.cell, declaration.colspan, 1);
    setSpan(box.cell, declaration.rowspan, 1);
    const after = box.cell.nextSibling;
    for (let i = 1; i < box.width; i++) insert(newCell(grid), box.cell.parentNode as Node, after);
    for (let r = box.row + 1; r < box.row + box.height && r < layout.rows.length; r++) {
      const before = cellFrom(layout, r, box.column);
      for (let i = 0; i < box.width; i++) insert(newCell(grid), layout.rows[r], before);
    }
  });
}

export function toggleHeader(edit: Edit): void {
  const ctx = tableContext(edit);
  const name = ctx?.declaration.header;
  if (!ctx || !name) return;
  editTransaction(edit, () => setAttribute(ctx.grid, name, ctx.grid.hasAttribute(name) ? null : ""));
}

function lineTargets(edit: Edit, ctx: Context, above: boolean): { name: string; cells: Element[] } | null {
  const name = above ? ctx.declaration.lineAbove : ctx.declaration.lineBelow;
  if (!name) return null;
  const selected = selectedBoxes(edit, ctx);
  return { name, cells: selected && selected.length > 0 ? selected.map((b) => b.cell) : [ctx.box.cell] };
}

export function toggleLine(edit: Edit, above: boolean): void {
  const ctx = tableContext(edit);
  const targets = ctx ? lineTargets(edit, ctx, above) : null;
  if (!targets || targets.cells.length === 0) return;
  const { name, cells } = targets;
  const on = cells.every((c) => c.hasAttribute(name));
  editTransaction(edit, () => {
    for (const cell of cells) setAttribute(cell, name, on ? null : "");
  });
}

export interface TableQueries {
  merge: boolean;
  mergeDown: boolean;
  split: boolean;
  /** null when the grid has no header attribute. */
  header: boolean | null;
  lineAbove: boolean;
  lineBelow: boolean;
}

export function tableQueries(edit: Edit): TableQueries {
  const ctx = tableContext(edit);
  if (!ctx) return { merge: false, mergeDown: false, split: false, header: null, lineAbove: false, lineBelow: false };
  const line = (above: boolean): boolean => {
    const t = lineTargets(edit, ctx, above);
    return !!t && t.cells.length > 0 && t.cells.every((c) => c.hasAttribute(t.name));
  };
  return {
    merge: mergeCandidates(edit, ctx, false).length >= 2,
    mergeDown: mergeCandidates(edit, ctx, true).length >= 2,
    split: ctx.box.width > 1 || ctx.box.height > 1,
    header: ctx.declaration.header ? ctx.grid.hasAttribute(ctx.declaration.header) : null,
    lineAbove: line(true),
    lineBelow: line(false),
  };
}
