// The editor: the only object that changes the document. Every change is one of
// nine primitive operations, applied at once inside a transaction and recorded
// with its inverse, so that a failed command rolls back whole and undo replays
// the exact inverse on the same node objects.
import { activeTemplate, lookChanged, setLookRoot } from "./registry";
import {
  normalizePosition,
  positionAtPath,
  positionPath,
  samePosition,
  type Position,
  type Selection,
  type SelectionPath,
} from "./position";
import { OUTSIDE_TRANSACTION, noteChange, repair, withContext, type Edit, type Stickiness } from "./repair";
import { isTextNode } from "./text";

/** One primitive change, replayable in both directions. */
export interface Operation {
  readonly kind: string;
  redo(): void;
  undo(): void;
  /** After a replay in either direction: notes what it changed for the next repair. */
  replayed?(): void;
}

export interface HistoryEntry {
  ops: Operation[];
  before: SelectionPath | null;
  after: SelectionPath | null;
}

export class Editor implements Edit {
  readonly root: Element;
  /** Operations of the open transaction; undefined while none is open. */
  ops: Operation[] | undefined;
  depth = 0;
  before: SelectionPath | null = null;
  undoStack: HistoryEntry[] = [];
  redoStack: HistoryEntry[] = [];
  openGroup: string | null = null;
  #current: Selection | null = null;

  /** `bindLook` false: a scratch copy of the body, which must not take the active look over. */
  constructor(root: Element, options: { bindLook?: boolean } = {}) {
    this.root = root;
    if (root.localName === "w-body" && options.bindLook !== false) setLookRoot(root);
  }

  get selection(): Selection | null {
    return this.#current;
  }

  set selection(next: Selection | null) {
    this.#current = next;
    if (this.depth === 0) this.openGroup = null;
  }

  get canUndo(): boolean {
    return this.undoStack.length > 0;
  }

  get canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  transaction<T>(body: () => T, group?: string): T {
    if (this.depth === 0) {
      this.ops = [];
      this.before = this.snapshot();
    }
    this.depth++;
    let result: T;
    try {
      result = body();
    } catch (error) {
      this.depth--;
      if (this.depth === 0) this.#rollBack();
      throw error;
    }
    this.depth--;
    if (this.depth > 0) return result;
    const ops = this.ops ?? [];
    this.ops = undefined;
    this.canonicalizeSelection();
    this.reveal();
    if (ops.length > 0) {
      const top = this.undoStack[this.undoStack.length - 1];
      if (group !== undefined && group === this.openGroup && top) {
        top.ops.push(...ops);
        top.after = this.snapshot();
      } else {
        this.undoStack.push({ ops, before: this.before, after: this.snapshot() });
        this.redoStack = [];
      }
      this.openGroup = group ?? null;
    }
    return result;
  }

  #rollBack(): void {
    const ops = this.ops ?? [];
    this.ops = undefined;
    for (let i = ops.length - 1; i >= 0; i--) ops[i].undo();
    this.#noteReplay(ops);
    this.restore(this.before);
  }

  undo(): void {
    const entry = this.undoStack.pop();
    if (!entry) return;
    for (let i = entry.ops.length - 1; i >= 0; i--) entry.ops[i].undo();
    this.#noteReplay(entry.ops);
    this.restore(entry.before);
    this.reveal();
    this.redoStack.push(entry);
    this.openGroup = null;
  }

  redo(): void {
    const entry = this.redoStack.pop();
    if (!entry) return;
    for (const op of entry.ops) op.redo();
    this.#noteReplay(entry.ops);
    this.restore(entry.after);
    this.reveal();
    this.undoStack.push(entry);
    this.openGroup = null;
  }

  clearHistory(): void {
    this.undoStack = [];
    this.redoStack = [];
    this.openGroup = null;
  }

  #noteReplay(ops: readonly Operation[]): void {
    for (const op of ops) {
      if (op.replayed) op.replayed();
      else noteChange(this.root, null);
    }
  }

  /** A node a replay put into the parent or took out of it (before `next`). */
  #noteNode(node: Node, parent: Node, next: Node | null): void {
    if (node.parentNode === parent) {
      noteChange(this.root, parent, { added: node, next: node.nextSibling });
      // A move within the parent also left a gap where it stood.
      if (next && next !== node.nextSibling) noteChange(this.root, parent, { next });
    } else noteChange(this.root, parent, { removed: node, next });
  }

  /** Applies an operation now and records it in the open transaction. */
  #apply(op: Operation): void {
    if (!this.ops) throw new Error(OUTSIDE_TRANSACTION);
    op.redo();
    this.ops.push(op);
  }

  #check(): void {
    if (!this.ops) throw new Error(OUTSIDE_TRANSACTION);
  }

  /** Maps both endpoints; the selection object is replaced only when one changed. */
  #map(f: (p: Position) => Position): void {
    const s = this.#current;
    if (!s) return;
    const anchor = f(s.anchor);
    const focus = f(s.focus);
    if (anchor !== s.anchor || focus !== s.focus) this.#current = { anchor, focus };
  }

  insertNode(node: Node, parent: Node, before: Node | null): void {
    this.#apply({
      kind: "insertNode",
      redo: () => void parent.insertBefore(node, before),
      undo: () => void node.parentNode?.removeChild(node),
      replayed: () => this.#noteNode(node, parent, before),
    });
    noteChange(this.root, parent, { added: node, next: before });
  }

  removeNode(node: Node): void {
    this.#check();
    const parent = node.parentNode;
    if (!parent) return;
    this.relocateOutOf(node);
    const next = node.nextSibling;
    this.#apply({
      kind: "removeNode",
      redo: () => void parent.removeChild(node),
      undo: () => void parent.insertBefore(node, next),
      replayed: () => this.#noteNode(node, parent, next),
    });
    noteChange(this.root, parent, { removed: node, next });
  }

  moveNode(node: Node, parent: Node, before: Node | null): void {
    this.#check();
    if (before === node) before = node.nextSibling;
    const oldParent = node.parentNode;
    const oldNext = node.nextSibling;
    this.#apply({
      kind: "moveNode",
      redo: () => void parent.insertBefore(node, before),
      undo: () => {
        if (oldParent) oldParent.insertBefore(node, oldNext);
        else (node as Node).parentNode?.removeChild(node);
      },
      replayed: () => {
        if (oldParent) this.#noteNode(node, oldParent, oldNext);
        this.#noteNode(node, parent, before);
      },
    });
    if (oldParent) noteChange(this.root, oldParent, { removed: node, next: oldNext });
    noteChange(this.root, parent, { added: node, next: before });
  }

  insertText(node: Text, offset: number, text: string, stick: Stickiness = "after"): void {
    if (text === "") return this.#check();
    this.#apply({
      kind: "insertText",
      redo: () => node.insertData(offset, text),
      undo: () => node.deleteData(offset, text.length),
      replayed: () => noteChange(this.root, node, { text: true }),
    });
    noteChange(this.root, node, { text: true });
    this.#map((p) =>
      p.node === node && (p.offset > offset || (p.offset === offset && stick === "after"))
        ? { node, offset: p.offset + text.length }
        : p,
    );
  }

  deleteText(node: Text, offset: number, count: number): void {
    this.#replace("deleteText", node, offset, count, "");
  }

  replaceText(node: Text, offset: number, count: number, text: string): void {
    this.#replace("replaceText", node, offset, count, text);
  }

  #replace(kind: string, node: Text, offset: number, count: number, text: string): void {
    this.#check();
    const removed = node.data.slice(offset, offset + count);
    this.#apply({
      kind,
      redo: () => node.replaceData(offset, removed.length, text),
      undo: () => node.replaceData(offset, text.length, removed),
      replayed: () => noteChange(this.root, node, { text: true }),
    });
    noteChange(this.root, node, { text: true });
    this.#map((p) => {
      if (p.node !== node || p.offset <= offset) return p;
      if (p.offset <= offset + removed.length) {
        return { node, offset: offset + Math.min(p.offset - offset, text.length) };
      }
      return { node, offset: p.offset + text.length - removed.length };
    });
  }

  splitText(node: Text, offset: number): Text {
    this.#check();
    const second = node.ownerDocument.createTextNode("");
    this.#apply({
      kind: "splitText",
      redo: () => {
        second.data = node.data.slice(offset);
        node.deleteData(offset, node.length - offset);
        node.parentNode?.insertBefore(second, node.nextSibling);
      },
      undo: () => {
        node.appendData(second.data);
        second.parentNode?.removeChild(second);
      },
      replayed: () => {
        noteChange(this.root, node, { text: true });
        if (node.parentNode) this.#noteNode(second, node.parentNode, node.nextSibling);
      },
    });
    noteChange(this.root, node, { text: true });
    if (second.parentNode) noteChange(this.root, second.parentNode, { added: second, next: second.nextSibling });
    this.#map((p) => (p.node === node && p.offset > offset ? { node: second, offset: p.offset - offset } : p));
    return second;
  }

  mergeText(first: Text, second: Text): void {
    this.#check();
    const n = first.length;
    const data = second.data;
    const parent = second.parentNode;
    const next = second.nextSibling;
    this.#apply({
      kind: "mergeText",
      redo: () => {
        first.appendData(data);
        second.parentNode?.removeChild(second);
      },
      undo: () => {
        first.deleteData(n, first.length - n);
        second.data = data;
        parent?.insertBefore(second, next);
      },
      replayed: () => {
        noteChange(this.root, first, { text: true });
        if (parent) this.#noteNode(second, parent, next);
      },
    });
    noteChange(this.root, first, { text: true });
    if (parent) noteChange(this.root, parent, { removed: second, next });
    this.#map((p) => (p.node === second ? { node: first, offset: n + p.offset } : p));
  }

  setAttribute(el: Element, name: string, value: string | null): void {
    this.#check();
    const previous = el.getAttribute(name);
    if (previous === value) return;
    const look = el === this.root && name === "look";
    const put = (v: string | null): void => {
      if (v === null) el.removeAttribute(name);
      else el.setAttribute(name, v);
      if (look) lookChanged();
    };
    this.#apply({
      kind: "setAttribute",
      redo: () => put(value),
      undo: () => put(previous),
      replayed: () => noteChange(this.root, el, { attribute: name }),
    });
    noteChange(this.root, el, { attribute: name });
  }

  /** View state: changed at once, outside the history. */
  setViewState(el: Element, name: string, value: string | null): void {
    if (value === null) el.removeAttribute(name);
    else el.setAttribute(name, value);
    noteChange(this.root, el, { attribute: name });
  }

  /** Expands every collapsed ancestor of the selection's ends. */
  reveal(): void {
    const s = this.#current;
    if (!s) return;
    for (const end of [s.anchor, s.focus]) {
      if (!this.root.contains(end.node)) continue;
      for (let n = end.node.parentElement; n && n !== this.root; n = n.parentElement) {
        if (n.hasAttribute("collapsed")) {
          n.removeAttribute("collapsed");
          noteChange(this.root, n, { attribute: "collapsed" });
        }
      }
    }
  }

  /** Replaces each end inside the root by its normalized position. */
  canonicalizeSelection(): void {
    this.#map((p) => {
      if (!this.root.contains(p.node)) return p;
      const q = normalizePosition(p);
      return samePosition(p, q) ? p : q;
    });
  }

  snapshot(): SelectionPath | null {
    const s = this.#current;
    if (!s || !this.root.contains(s.anchor.node) || !this.root.contains(s.focus.node)) return null;
    return { anchor: positionPath(this.root, s.anchor), focus: positionPath(this.root, s.focus) };
  }

  restore(snapshot: SelectionPath | null): void {
    this.selection = snapshot
      ? { anchor: positionAtPath(this.root, snapshot.anchor), focus: positionAtPath(this.root, snapshot.focus) }
      : null;
  }

  /** All text nodes under the root, in document order. */
  texts(): Text[] {
    const out: Text[] = [];
    const walker = this.root.ownerDocument.createTreeWalker(this.root, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) out.push(n as Text);
    return out;
  }

  /** Selection ends inside a node about to be removed go to the nearest text outside it. */
  relocateOutOf(node: Node): void {
    const s = this.#current;
    if (!s || (!node.contains(s.anchor.node) && !node.contains(s.focus.node))) return;
    // The last text before the node and the first after it, found by walking from the node.
    let before: Text | null = null;
    for (let n: Node | null = node; n && n !== this.root && !before; ) {
      if (n.previousSibling) {
        n = n.previousSibling;
        while (!isTextNode(n) && n.lastChild) n = n.lastChild;
        if (isTextNode(n)) before = n;
      } else n = n.parentNode;
    }
    let after: Text | null = null;
    for (let n: Node | null = node; n && n !== this.root && !after; n = n.parentNode) {
      for (let m = n.nextSibling; m && !after; m = m.nextSibling) {
        if (isTextNode(m)) after = m;
        else {
          const inner = this.root.ownerDocument.createTreeWalker(m, NodeFilter.SHOW_TEXT).nextNode();
          if (inner) after = inner as Text;
        }
      }
    }
    this.#map((p) => {
      if (!node.contains(p.node)) return p;
      if (before) return { node: before, offset: before.length };
      if (after) return { node: after, offset: 0 };
      return p;
    });
  }
}

/** A command's body and the repair of the whole document, as one transaction. */
export function commandTransaction<T>(editor: Editor, body: () => T, group?: string): T {
  return editor.transaction(() => {
    const template = activeTemplate();
    const result = withContext({ edit: editor, root: editor.root, template }, body);
    repair(editor, editor.root, template);
    return result;
  }, group);
}

/** Changes a detached tree with a throw-away editor; the tree keeps the changes. */
export function fragmentTransaction<T>(root: Element, body: (editor: Editor) => T, runRepair = true): T {
  const editor = new Editor(root, { bindLook: false });
  return editor.transaction(() => {
    const template = activeTemplate();
    const result = withContext({ edit: editor, root, template }, () => body(editor));
    if (runRepair) repair(editor, root, template);
    return result;
  });
}
