// List depth: items of a flat list carry their nesting depth.
import { normalizePosition } from "./position";
import { classOf } from "./registry";
import { depthOf, setDepth, type Edit } from "./repair";
import { editTransaction, intersecting, rangeOf } from "./formatsEdit";

const isListItem = (el: Element | null): boolean => !!el && (classOf(el)?.maxDepth ?? 0) > 0;

/**
 * Deepens (d = 1) or flattens (d = -1) every list item in the selection. An item
 * goes at most one level below the item before it, so a list's first item stays.
 */
export function changeDepth(edit: Edit, d: 1 | -1): void {
  const s = edit.selection;
  if (!s) return;
  const [start, end] = rangeOf(s);
  const items = intersecting(edit.root, start, end, isListItem);
  const planned = new Map<Element, number>();
  for (const item of items) {
    const previous = item.previousElementSibling;
    const above = previous && planned.has(previous) ? planned.get(previous)! : previous && isListItem(previous) ? depthOf(previous) : 0;
    const max = classOf(item)?.maxDepth ?? 1;
    planned.set(item, Math.max(1, Math.min(depthOf(item) + d, above + 1, max)));
  }
  const changed = items.filter((item) => planned.get(item) !== depthOf(item));
  if (changed.length === 0) return;
  editTransaction(edit, () => {
    for (const item of changed) setDepth(item, planned.get(item)!);
  });
}

export const indent = (edit: Edit): void => changeDepth(edit, 1);
export const outdent = (edit: Edit): void => changeDepth(edit, -1);

/** The focus lies inside a list item. */
export function inList(edit: Edit): boolean {
  const s = edit.selection;
  if (!s) return false;
  for (let el = normalizePosition(s.focus).node.parentElement; el && el !== edit.root; el = el.parentElement) {
    if (isListItem(el)) return true;
  }
  return false;
}
