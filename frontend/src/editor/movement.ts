// Caret movement as a command: besides stepping, it makes room for the caret
// between adjacent inline elements, in gaps beside atoms, and at the ends of the document.
import {
  gapBeside,
  inlineEdge,
  isCollapsed,
  moveCaret,
  orderedEnds,
  outermostTextElement,
  type MoveUnit,
  type Position,
} from "./position";
import { classOf } from "./registry";
import { insert, makeElement, makeText } from "./repair";
import { EDGE, isEmptyText } from "./text";
import { commandTransaction, type Editor } from "./transaction";

export const MOVEMENTS: readonly MoveUnit[] = [
  "forward",
  "backward",
  "wordForward",
  "wordBackward",
  "documentStart",
  "documentEnd",
];

/** A new default child of the parent before the reference, holding two edges, with the caret inside. */
function newBlockAt(editor: Editor, parent: Element, before: Node | null): boolean {
  const tag = classOf(parent)?.defaultChild;
  if (!tag) return false;
  const block = makeElement(tag);
  const text = makeText(EDGE + EDGE);
  block.appendChild(text);
  insert(block, parent, before);
  const caret = { node: text, offset: 1 };
  editor.selection = { anchor: caret, focus: caret };
  return true;
}

export function moveSelection(editor: Editor, unit: MoveUnit, extend: boolean): void {
  commandTransaction(editor, () => {
    const s = editor.selection;
    if (!s) return;
    const stepping = unit === "forward" || unit === "backward";
    const forward = unit === "forward" || unit === "wordForward" || unit === "documentEnd";
    if (!extend && stepping && !isCollapsed(s)) {
      const [start, end] = orderedEnds(s);
      const to = forward ? end : start;
      editor.selection = { anchor: to, focus: to };
      return;
    }
    if (!extend && stepping) {
      const inner = inlineEdge(s.focus, forward ? "forward" : "backward");
      if (inner) {
        const space = makeText(" ");
        insert(space, inner.parentNode as Node, forward ? inner.nextSibling : inner);
        const caret = { node: space, offset: forward ? 0 : 1 };
        editor.selection = { anchor: caret, focus: caret };
        return;
      }
    }
    const target: Position | null = moveCaret(editor.root, s.focus, unit);
    const blockMove = !extend && unit !== "documentStart" && unit !== "documentEnd";
    if (blockMove) {
      const gap = gapBeside(editor.root, s.focus, target, forward ? "forward" : "backward");
      if (gap && newBlockAt(editor, gap.parent, gap.before)) return;
      if (!target) {
        const te = outermostTextElement(s.focus.node);
        if (te && !isEmptyText(te)) {
          newBlockAt(editor, editor.root, forward ? null : editor.root.firstElementChild);
        }
        return;
      }
    }
    if (!target) return;
    editor.selection = extend ? { anchor: s.anchor, focus: target } : { anchor: target, focus: target };
  });
}
