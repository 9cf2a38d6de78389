// Shared pieces of the format, conversion, list and table operations: a command
// transaction over any edit interface, and the range queries they all use.
import { normalizePosition, orderedEnds, type Position, type Selection } from "./position";
import { activeTemplate } from "./registry";
import { repair, withContext, type Edit } from "./repair";

/**
 * The body and the repair of the whole root, in one transaction of the edit.
 * With the page's editor this is a command transaction; with a scratch edit it
 * changes a detached tree the same way.
 */
export function editTransaction<T>(edit: Edit, body: () => T): T {
  return edit.transaction(() => {
    const template = activeTemplate();
    const result = withContext({ edit, root: edit.root, template }, body);
    repair(edit, edit.root, template);
    return result;
  });
}

/** Both edit implementations keep a writable selection; the interface shows it read-only to rules. */
export function setSelection(edit: Edit, selection: Selection | null): void {
  (edit as { selection: Selection | null }).selection = selection;
}

export function caretAt(edit: Edit, pos: Position): void {
  setSelection(edit, { anchor: pos, focus: pos });
}

const follows = (a: Node, b: Node): boolean => !!(a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING);

/** The element holds an end of the range, or lies wholly between them in document order. */
export function intersects(el: Element, start: Position, end: Position): boolean {
  if (el.contains(start.node) || el.contains(end.node)) return true;
  return follows(start.node, el) && follows(el, end.node);
}

/** The selection's ends in document order, normalized. */
export function rangeOf(selection: Selection): [Position, Position] {
  const [start, end] = orderedEnds(selection);
  return [normalizePosition(start), normalizePosition(end)];
}

/** Every element under the root (the root excluded) that satisfies the test and intersects the range. */
export function intersecting(root: Element, start: Position, end: Position, test: (el: Element) => boolean): Element[] {
  return Array.from(root.querySelectorAll("*")).filter((el) => test(el) && intersects(el, start, end));
}

/** The innermost ancestor of the node below the root that satisfies the test. */
export function innermost(root: Element, node: Node, test: (el: Element) => boolean): Element | null {
  for (let el = node.parentElement; el && el !== root; el = el.parentElement) if (test(el)) return el;
  return null;
}
