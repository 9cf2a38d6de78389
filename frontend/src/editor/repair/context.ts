// The context rules, conversions and migrations run in, and the editing helpers
// they change the document with. Every helper goes through the edit interface of
// the current context, so that its changes are recorded and can be undone.
import type { TemplateRecord } from "../template";
import type { Selection } from "../position";
import { classFor, classOf, headingTag, templateClasses } from "../registry";
import { EDGE, contentNodes, isSpan, valueAttribute, spanClasses } from "../text";

/** Whether a selection end at the offset moves behind inserted text. */
export type Stickiness = "after" | "before";

/** What a change of the document made with no transaction open fails with. */
export const OUTSIDE_TRANSACTION =
  "the document was changed with no transaction open: make the change inside transaction(() => …)";

/** The operations of a transaction in progress, as rules use them. */
export interface Edit {
  readonly root: Element;
  readonly selection: Selection | null;
  transaction<T>(body: () => T, group?: string): T;
  insertNode(node: Node, parent: Node, before: Node | null): void;
  removeNode(node: Node): void;
  moveNode(node: Node, parent: Node, before: Node | null): void;
  insertText(node: Text, offset: number, text: string, stick?: Stickiness): void;
  deleteText(node: Text, offset: number, count: number): void;
  replaceText(node: Text, offset: number, count: number, text: string): void;
  splitText(node: Text, offset: number): Text;
  mergeText(a: Text, b: Text): void;
  setAttribute(el: Element, name: string, value: string | null): void;
}

export interface RuleContext {
  edit: Edit;
  root: Element;
  template: TemplateRecord;
  /** Answers about the whole root shared by the checks of one search step; emptied after each fix. */
  memo?: Map<string, unknown>;
}

/** The value under the key for this search step, computed once. */
export function memoized<T>(context: RuleContext, key: string, compute: () => T): T {
  const memo = context.memo;
  if (!memo) return compute();
  if (memo.has(key)) return memo.get(key) as T;
  const value = compute();
  memo.set(key, value);
  return value;
}

let current: RuleContext | null = null;

/** Runs the function with the context installed; the previous one comes back even on failure. */
export function withContext<T>(context: RuleContext, body: () => T): T {
  const previous = current;
  current = context;
  try {
    return body();
  } finally {
    current = previous;
  }
}

export function currentContext(): RuleContext {
  if (!current) throw new Error("helpers can only be used while a rule, conversion or migration runs");
  return current;
}

const edit = (): Edit => currentContext().edit;

export function makeElement(tag: string): Element {
  return currentContext().root.ownerDocument.createElement(tag);
}

export function makeText(data: string): Text {
  return currentContext().root.ownerDocument.createTextNode(data);
}

export function remove(node: Node): void {
  edit().removeNode(node);
}

export function insert(node: Node, parent: Node, before: Node | null = null): void {
  edit().insertNode(node, parent, before);
}

export function insertAfter(node: Node, reference: Node): void {
  edit().insertNode(node, reference.parentNode as Node, reference.nextSibling);
}

export function moveTo(node: Node, parent: Node, before: Node | null = null): void {
  if (before === node) before = node.nextSibling;
  edit().moveNode(node, parent, before);
}

export function moveAfter(node: Node, reference: Node): void {
  if (reference.nextSibling === node) return;
  edit().moveNode(node, reference.parentNode as Node, reference.nextSibling);
}

export function moveAll(nodes: readonly Node[], parent: Node): void {
  for (const node of nodes) edit().moveNode(node, parent, null);
}

export function moveRest(node: Node, parent: Node): void {
  const nodes: Node[] = [];
  for (let n: Node | null = node; n; n = n.nextSibling) nodes.push(n);
  moveAll(nodes, parent);
}

export function unwrap(el: Element): void {
  const parent = el.parentNode as Node;
  for (const child of Array.from(el.childNodes)) edit().moveNode(child, parent, el);
  remove(el);
}

export function wrap(el: Node, tag: string): Element {
  const wrapper = makeElement(tag);
  insert(wrapper, el.parentNode as Node, el);
  moveTo(el, wrapper);
  return wrapper;
}

export function insertText(node: Text, offset: number, text: string, stick: Stickiness = "after"): void {
  edit().insertText(node, offset, text, stick);
}

export function deleteText(node: Text, offset: number, count: number): void {
  edit().deleteText(node, offset, count);
}

export function replaceText(node: Text, offset: number, count: number, text: string): void {
  edit().replaceText(node, offset, count, text);
}

export function mergeText(a: Text, b: Text): void {
  edit().mergeText(a, b);
}

export function setAttribute(el: Element, name: string, value: string | null): void {
  edit().setAttribute(el, name, value);
}

export function setClasses(el: Element, classes: readonly string[]): void {
  setAttribute(el, "class", classes.length > 0 ? classes.join(" ") : null);
}

/** Each attribute declared by both classes, when the first element carries it. */
export function copyDeclaredAttributes(from: Element, to: Element): void {
  const own = classOf(from)?.attributes ?? [];
  const theirs = classFor(to.localName)?.attributes ?? [];
  for (const name of own) {
    const value = from.getAttribute(name);
    if (value !== null && theirs.includes(name)) setAttribute(to, name, value);
  }
}

/**
 * A new element of the tag in place of the old one, keeping its content and shared attributes.
 * An id goes along when the new kind can be referred to too, so that references
 * to a heading survive its renumbering or conversion.
 */
export function retag(el: Element, tag: string): Element {
  const next = makeElement(tag);
  insert(next, el.parentNode as Node, el);
  const join = el.getAttribute("w-join");
  if (join !== null) setAttribute(next, "w-join", join);
  const id = el.getAttribute("w-id");
  if (id !== null && (classFor(tag)?.referenceable ?? null) !== null) setAttribute(next, "w-id", id);
  copyDeclaredAttributes(el, next);
  moveAll(contentNodes(el), next);
  remove(el);
  return next;
}

/** Moves the content nodes of the second element to the end of the first and removes the second. */
export function merge(first: Element, second: Element): void {
  moveAll(contentNodes(second), first);
  remove(second);
}

/**
 * Takes an element out of its parent, splitting the parent when siblings follow. With `last`, the run of
 * siblings from `el` to `last` comes out together, in order: the rest of the parent moves once rather than
 * once per lifted element.
 */
export function lift(el: Element, last: Element = el): void {
  const parent = el.parentNode as Element;
  const following = last.nextSibling;
  if (following) {
    const tail = makeElement(parent.localName);
    insertAfter(tail, parent);
    if (classOf(parent) === null) {
      const classes = parent.getAttribute("class");
      if (classes !== null) setAttribute(tail, "class", classes);
      if (isSpan(parent)) {
        for (const c of spanClasses(parent)) {
          const name = valueAttribute(c);
          const value = name !== undefined ? parent.getAttribute(name) : null;
          if (name !== undefined && value !== null) setAttribute(tail, name, value);
        }
      }
    }
    moveRest(following, tail);
  }
  // What followed `last` has moved to the tail: the run is the parent's last children now.
  let at: Node = parent;
  for (let n: Node | null = el; n; ) {
    const next: Node | null = n.nextSibling;
    moveAfter(n, at);
    at = n;
    n = next;
  }
}

/** Splits a text element at a position; returns the new second element. */
export function split(te: Element, pos: { node: Text; offset: number }): Element {
  const second = makeElement(te.localName);
  insertAfter(second, te);
  copyDeclaredAttributes(te, second);
  let start: Node | null;
  if (pos.offset === 0) start = pos.node;
  else if (pos.offset >= pos.node.length) start = pos.node.nextSibling;
  else start = edit().splitText(pos.node, pos.offset);
  for (let span = pos.node.parentNode; span && span !== te; span = span.parentNode) {
    const copy = makeElement((span as Element).localName);
    for (const attribute of Array.from((span as Element).attributes)) setAttribute(copy, attribute.name, attribute.value);
    insertAfter(copy, span);
    if (start) moveRest(start, copy);
    start = copy;
  }
  if (start) moveRest(start, second);
  insert(makeText(EDGE), te);
  insert(makeText(EDGE), second, second.firstChild);
  return second;
}

/** Changes the heading level of each heading by d; beyond the deepest level it becomes the fallback. */
export function shiftHeadings(elements: readonly Element[], d: number, fallback?: string): void {
  const deepest = Math.max(0, ...templateClasses().map((c) => c.level ?? 0));
  const otherwise = fallback ?? classOf(currentContext().root)?.defaultChild ?? null;
  for (const el of elements) {
    const level = classOf(el)?.level ?? null;
    if (level === null) continue;
    const next = Math.max(1, level + d);
    if (next > deepest) {
      if (otherwise) retag(el, otherwise);
    } else if (next !== level) retag(el, headingTag(next));
  }
}
