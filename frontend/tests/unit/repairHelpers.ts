// Documents written with "¦" for an edge character and "‸" for the caret.
import { repair, ScratchEdit } from "../../src/editor/repair";
import type { Position } from "../../src/editor/position";
import { body } from "./helpers";

export const E = "¦";

const fromMarks = (html: string): string => html.replaceAll(E, "\u200b");
export const shown = (el: Element): string => el.innerHTML.replaceAll("\u200b", E);

/** Takes the caret mark out of the tree and returns its position. */
function takeCaret(root: Element): Position | null {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const text = n as Text;
    const i = text.data.indexOf("‸");
    if (i >= 0) {
      text.deleteData(i, 1);
      return { node: text, offset: i };
    }
  }
  return null;
}

export function editOf(html: string, attributes: Record<string, string> = {}): ScratchEdit {
  const root = body(fromMarks(html), attributes);
  const caret = takeCaret(root);
  return new ScratchEdit(root, caret ? { anchor: caret, focus: caret } : null);
}

export function fragmentEdit(html: string): ScratchEdit {
  body("");
  const root = document.createElement("w-fragment");
  root.innerHTML = fromMarks(html);
  const caret = takeCaret(root);
  return new ScratchEdit(root, caret ? { anchor: caret, focus: caret } : null);
}

/** The document after repair, with the edge and caret marks. */
export function repaired(html: string, attributes: Record<string, string> = {}): string {
  const edit = editOf(html, attributes);
  repair(edit);
  return shown(edit.root);
}

export type Case = [name: string, before: string, after: string];
