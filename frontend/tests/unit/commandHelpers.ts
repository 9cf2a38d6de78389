// Documents for command tests, written with "¦" for an edge character, "‸" for
// a caret, and "[" "]" for the anchor and focus of a range.
import { Editor } from "../../src/editor/transaction";
import { Session, runCommand, type CommandRecord } from "../../src/editor/commands";
import type { Position } from "../../src/editor/position";
import { validate } from "../../src/editor/repair";
import { body } from "./helpers";


function takeMark(root: Element, mark: string): Position | null {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const text = n as Text;
    const i = text.data.indexOf(mark);
    if (i >= 0) {
      text.deleteData(i, 1);
      return { node: text, offset: i };
    }
  }
  return null;
}

export interface Doc {
  root: HTMLElement;
  editor: Editor;
  session: Session;
  run(name: string, arg?: unknown): void;
  /** The document with its marks, after every command. */
  shown(): string;
}

export function doc(html: string, attributes: Record<string, string> = {}): Doc {
  const root = body(html.replaceAll("¦", "\u200b"), attributes);
  const caret = takeMark(root, "‸");
  const anchor = takeMark(root, "[");
  const focus = takeMark(root, "]");
  const editor = new Editor(root);
  if (caret) editor.selection = { anchor: caret, focus: caret };
  else if (anchor && focus) editor.selection = { anchor, focus };
  const session = new Session(editor);
  return {
    root,
    editor,
    session,
    run(name: string, arg?: unknown) {
      const record: CommandRecord = arg === undefined ? { name } : { name, arg };
      runCommand(session, record);
    },
    shown: () => shownWithMarks(root, editor),
  };
}

/** The root's HTML with edges as "¦" and the selection as marks. */
export function shownWithMarks(root: Element, editor: Editor): string {
  const copy = root.cloneNode(true) as Element;
  const s = editor.selection;
  const at = (p: Position): { node: Text; offset: number } => {
    const path: number[] = [];
    for (let n: Node = p.node; n !== root; n = n.parentNode as Node) {
      path.unshift(Array.prototype.indexOf.call((n.parentNode as Node).childNodes, n) as number);
    }
    let node: Node = copy;
    for (const i of path) node = node.childNodes[i];
    return { node: node as Text, offset: p.offset };
  };
  if (s && root.contains(s.anchor.node) && root.contains(s.focus.node)) {
    const a = at(s.anchor);
    const f = at(s.focus);
    if (a.node === f.node && a.offset === f.offset) a.node.insertData(a.offset, "‸");
    else if (a.node === f.node) {
      const [lo, hi] = a.offset < f.offset ? ["[", "]"] : ["]", "["];
      const [first, second] = a.offset < f.offset ? [a, f] : [f, a];
      second.node.insertData(second.offset, hi);
      first.node.insertData(first.offset, lo);
    } else {
      f.node.insertData(f.offset, "]");
      a.node.insertData(a.offset, "[");
    }
  }
  return copy.innerHTML.replaceAll("\u200b", "¦");
}

/** The rule names the document breaks (with the editor's selection), none when it is valid. */
export function violations(d: Doc): string[] {
  return validate(d.root, d.editor.selection).map((v) => v.rule);
}

