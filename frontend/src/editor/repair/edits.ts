// Two edit interfaces of the repair engine's own: one that changes a detached or
// scratch root with undo on failure, and one for validation that changes nothing.
import type { Position, Selection } from "../position";
import { OUTSIDE_TRANSACTION, type Edit, type Stickiness } from "./context";
import { noteChange } from "./tracker";

/**
 * Applies each operation at once and undoes them all when the outermost
 * transaction fails; selection ends follow the text they stand in.
 */
export class ScratchEdit implements Edit {
  selection: Selection | null;
  /** Operations recorded by all transactions so far. */
  recorded = 0;
  #undo: (() => void)[] | null = null;
  #depth = 0;

  constructor(
    readonly root: Element,
    selection: Selection | null = null,
  ) {
    this.selection = selection;
  }

  transaction<T>(body: () => T): T {
    if (this.#depth === 0) this.#undo = [];
    const before = this.selection;
    this.#depth++;
    try {
      const result = body();
      this.#depth--;
      if (this.#depth === 0) this.#undo = null;
      return result;
    } catch (error) {
      this.#depth--;
      if (this.#depth === 0) {
        const undo = this.#undo ?? [];
        for (let i = undo.length - 1; i >= 0; i--) undo[i]();
        noteChange(this.root, null);
        this.#undo = null;
        this.selection = before;
      }
      throw error;
    }
  }

  #record(undo: () => void): void {
    if (!this.#undo) throw new Error(OUTSIDE_TRANSACTION);
    this.#undo.push(undo);
    this.recorded++;
  }

  #check(): void {
    if (!this.#undo) throw new Error(OUTSIDE_TRANSACTION);
  }

  #map(f: (p: Position) => Position): void {
    const s = this.selection;
    if (!s) return;
    const anchor = f(s.anchor);
    const focus = f(s.focus);
    if (anchor !== s.anchor || focus !== s.focus) this.selection = { anchor, focus };
  }

  insertNode(node: Node, parent: Node, before: Node | null): void {
    this.#check();
    parent.insertBefore(node, before);
    noteChange(this.root, parent, { added: node, next: before });
    this.#record(() => node.parentNode?.removeChild(node));
  }

  removeNode(node: Node): void {
    this.#check();
    this.#relocateOutOf(node);
    const parent = node.parentNode as Node;
    const next = node.nextSibling;
    parent.removeChild(node);
    noteChange(this.root, parent, { removed: node, next });
    this.#record(() => parent.insertBefore(node, next));
  }

  moveNode(node: Node, parent: Node, before: Node | null): void {
    this.#check();
    if (before === node) before = node.nextSibling;
    const oldParent = node.parentNode as Node;
    const oldNext = node.nextSibling;
    parent.insertBefore(node, before);
    noteChange(this.root, oldParent, { removed: node, next: oldNext });
    noteChange(this.root, parent, { added: node, next: before });
    this.#record(() => oldParent.insertBefore(node, oldNext));
  }

  insertText(node: Text, offset: number, text: string, stick: Stickiness = "after"): void {
    this.#check();
    node.insertData(offset, text);
    noteChange(this.root, node, { text: true });
    this.#map((p) =>
      p.node === node && (p.offset > offset || (p.offset === offset && stick === "after"))
        ? { node, offset: p.offset + text.length }
        : p,
    );
    this.#record(() => node.deleteData(offset, text.length));
  }

  deleteText(node: Text, offset: number, count: number): void {
    this.replaceText(node, offset, count, "");
  }

  replaceText(node: Text, offset: number, count: number, text: string): void {
    this.#check();
    const removed = node.data.slice(offset, offset + count);
    node.replaceData(offset, count, text);
    noteChange(this.root, node, { text: true });
    this.#map((p) => {
      if (p.node !== node || p.offset <= offset) return p;
      if (p.offset <= offset + count) return { node, offset: offset + Math.min(p.offset - offset, text.length) };
      return { node, offset: p.offset + text.length - removed.length };
    });
    this.#record(() => node.replaceData(offset, text.length, removed));
  }

  splitText(node: Text, offset: number): Text {
    this.#check();
    const second = node.ownerDocument.createTextNode(node.data.slice(offset));
    node.deleteData(offset, node.length - offset);
    (node.parentNode as Node).insertBefore(second, node.nextSibling);
    noteChange(this.root, node, { text: true });
    noteChange(this.root, node.parentNode as Node, { added: second, next: second.nextSibling });
    this.#map((p) => (p.node === node && p.offset > offset ? { node: second, offset: p.offset - offset } : p));
    this.#record(() => {
      node.appendData(second.data);
      second.parentNode?.removeChild(second);
    });
    return second;
  }

  mergeText(a: Text, b: Text): void {
    this.#check();
    const n = a.length;
    const parent = b.parentNode as Node;
    const next = b.nextSibling;
    a.appendData(b.data);
    parent.removeChild(b);
    noteChange(this.root, a, { text: true });
    noteChange(this.root, parent, { removed: b, next });
    this.#map((p) => (p.node === b ? { node: a, offset: n + p.offset } : p));
    this.#record(() => {
      a.deleteData(n, a.length - n);
      parent.insertBefore(b, next);
    });
  }

  setAttribute(el: Element, name: string, value: string | null): void {
    this.#check();
    const previous = el.getAttribute(name);
    if (previous === value) return;
    if (value === null) el.removeAttribute(name);
    else el.setAttribute(name, value);
    noteChange(this.root, el, { attribute: name });
    this.#record(() => (previous === null ? el.removeAttribute(name) : el.setAttribute(name, previous)));
  }

  /** Selection ends inside a node about to go move to the nearest text outside it. */
  #relocateOutOf(node: Node): void {
    const s = this.selection;
    if (!s || (!node.contains(s.anchor.node) && !node.contains(s.focus.node))) return;
    const walker = this.root.ownerDocument.createTreeWalker(this.root, NodeFilter.SHOW_TEXT);
    let before: Text | null = null;
    let after: Text | null = null;
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      if (node.contains(t)) continue;
      if (node.compareDocumentPosition(t) & Node.DOCUMENT_POSITION_PRECEDING) before = t as Text;
      else if (!after) after = t as Text;
    }
    this.#map((p) => {
      if (!node.contains(p.node)) return p;
      if (before) return { node: before, offset: before.length };
      if (after) return { node: after, offset: 0 };
      return p;
    });
  }
}

const refuse = (): never => {
  throw new Error("validate() cannot modify the document");
};

/** The edit interface of validation: transactions are plain calls and nothing may change. */
export function validationEdit(root: Element, selection: Selection | null): Edit {
  return {
    root,
    selection,
    transaction: <T>(body: () => T): T => body(),
    insertNode: refuse,
    removeNode: refuse,
    moveNode: refuse,
    insertText: refuse,
    deleteText: refuse,
    replaceText: refuse,
    splitText: refuse,
    mergeText: refuse,
    setAttribute: refuse,
  };
}
