// Text entry, Enter, line breaks and deletion, and the range deletion that cut,
// paste and insertion share. Each command is one command transaction.
import type { EnterAction } from "./element";
import {
  firstStopIn,
  firstStop,
  isCollapsed,
  lastStop,
  moveCaret,
  normalizePosition,
  orderedEnds,
  samePosition,
  type MoveUnit,
  type Position,
} from "./position";
import { classOf, lineBreakClass } from "./registry";
import {
  copyDeclaredAttributes,
  currentContext,
  deleteText,
  insert,
  insertAfter,
  insertText,
  lift,
  makeElement,
  makeText,
  retag,
  setAttribute,
  split,
  wrap,
} from "./repair";
import { depthOf, setDepth } from "./repair/depth";
import {
  EDGE,
  accepts,
  inlineNodes,
  isEmptyText,
  isSpan,
  isElementNode,
  isTextNode,
  partCount,
  spanClasses,
  textElementOf,
  valueAttribute,
} from "./text";
import { commandTransaction, type Editor } from "./transaction";
import { newElement } from "./newElement";
import { moveSelection } from "./movement";

const collapsedAt = (pos: Position): { anchor: Position; focus: Position } => ({ anchor: pos, focus: pos });

/** Where typed text goes: off a leading edge character alone in its node, into the text after it. */
export function typingPosition(pos: Position): Position {
  const p = normalizePosition(pos);
  const te = textElementOf(p.node);
  if (!te) return p;
  const nodes = inlineNodes(te);
  if (nodes[0] === p.node && p.offset === 1 && p.node.data === EDGE && isTextNode(nodes[1])) {
    return { node: nodes[1], offset: 0 };
  }
  return p;
}

function isFirstStop(te: Element, pos: Position): boolean {
  const first = firstStop(te);
  return !!first && samePosition(first.pos, normalizePosition(pos));
}

function isLastStop(te: Element, pos: Position): boolean {
  const last = lastStop(te);
  return !!last && samePosition(last.pos, normalizePosition(pos));
}

/** The smallest positive decimal token no element under the root carries in `w-join`. */
export function newJoinToken(root: Element): string {
  const taken = new Set<string>();
  for (const el of Array.from(root.querySelectorAll("[w-join]"))) {
    for (const token of (el.getAttribute("w-join") ?? "").split(/\s+/)) if (token !== "") taken.add(token);
  }
  let n = 1;
  while (taken.has(String(n))) n++;
  return String(n);
}

const follows = (a: Node, b: Node): boolean => !!(a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING);

/** The first node after the node and its descendants, within the root. */
function nodeAfter(root: Element, node: Node): Node | null {
  for (let n: Node | null = node; n && n !== root; n = n.parentNode) if (n.nextSibling) return n.nextSibling;
  return null;
}

/**
 * The nodes wholly between the two text nodes (either may be open), in document
 * order: a walk from the one to the other, not a look at every node of the root.
 */
function nodesBetween(root: Element, start: Node | null, end: Node | null): Node[] {
  if (start && end && (start === end || !follows(start, end))) return [];
  const out: Node[] = [];
  for (let n = start ? nodeAfter(root, start) : root.firstChild; n && n !== end; n = n.firstChild ?? nodeAfter(root, n)) {
    if (!end || !n.contains(end)) out.push(n);
  }
  return out;
}

/**
 * Deletes the content between two positions (either may be open) through the
 * current rule context: text except edge characters, atoms and whole grids.
 */
export function deleteBetween(root: Element, start: Position | null, end: Position | null): void {
  const between = nodesBetween(root, start?.node ?? null, end?.node ?? null);
  const inside = new Set(between);

  const texts: Text[] = between.filter(isTextNode);
  if (start) texts.unshift(start.node);
  if (end && end.node !== start?.node) texts.push(end.node);
  for (const t of texts) {
    const from = t === start?.node ? start.offset : 0;
    const to = t === end?.node ? Math.min(end.offset, t.length) : t.length;
    // From the back, so that earlier offsets stay valid.
    let i = to;
    while (i > from) {
      if (t.data[i - 1] === EDGE) {
        i--;
        continue;
      }
      let j = i;
      while (j > from && t.data[j - 1] !== EDGE) j--;
      deleteText(t, j, i - j);
      i = j;
    }
  }

  for (const el of between) {
    if (!isElementNode(el) || !root.contains(el)) continue;
    const cls = classOf(el);
    if (!cls) continue;
    if (cls.grid) {
      currentContext().edit.removeNode(el);
      continue;
    }
    if (cls.content !== "none") continue;
    const parent = el.parentElement;
    const index = parent ? Array.prototype.indexOf.call(parent.childNodes, el) : -1;
    const inPart = parent !== null && index < partCount(parent);
    if (inPart && !(parent !== root && inside.has(parent))) continue;
    currentContext().edit.removeNode(el);
  }
}

/** Deletes between two ordered positions, marks the cut text elements for joining, caret at the start. */
export function deleteRange(editor: Editor, start: Position, end: Position): void {
  commandTransaction(editor, () => {
    deleteBetween(editor.root, start, end);
    const a = textElementOf(start.node);
    const b = textElementOf(end.node);
    if (a && b && a !== b) {
      const token = newJoinToken(editor.root);
      setAttribute(a, "w-join", token);
      setAttribute(b, "w-join", token);
    }
    editor.selection = collapsedAt(start);
  });
}

export function deleteSelection(editor: Editor): boolean {
  const s = editor.selection;
  if (!s || isCollapsed(s)) return false;
  const [start, end] = orderedEnds(s);
  deleteRange(editor, start, end);
  return true;
}

/** Puts typed text into exactly the pending formats. */
function applyPending(node: Text, offset: number, length: number, pending: readonly string[]): Position {
  let piece = node;
  if (offset + length < piece.length) currentContext().edit.splitText(piece, offset + length);
  if (offset > 0) piece = currentContext().edit.splitText(piece, offset);
  const span = isSpan(piece.parentNode) ? (piece.parentNode as Element) : null;
  const held = span ? spanClasses(span) : [];
  if (span && held.some((c) => !pending.includes(c))) {
    lift(piece as unknown as Element);
    const kept = held.filter((c) => pending.includes(c));
    if (kept.length > 0) {
      const again = wrap(piece, "span");
      setAttribute(again, "class", kept.join(" "));
      for (const c of kept) {
        const name = valueAttribute(c);
        const value = name !== undefined ? span.getAttribute(name) : null;
        if (name !== undefined && value !== null) setAttribute(again, name, value);
      }
    }
  }
  for (const c of pending) {
    if (held.includes(c)) continue;
    setAttribute(wrap(piece, "span"), "class", c);
  }
  return { node: piece, offset: piece.length };
}

export function typeText(editor: Editor, text: string, pending: readonly string[] | null): void {
  commandTransaction(
    editor,
    () => {
      deleteSelection(editor);
      const s = editor.selection;
      if (!s || !isCollapsed(s)) return;
      const p = typingPosition(s.anchor);
      const te = textElementOf(p.node);
      const stayBefore =
        te !== null && isFirstStop(te, p) && /^\s+$/u.test(text) && classOf(te)?.preserveWhitespace !== true;
      insertText(p.node, p.offset, text, "after");
      let caret: Position = stayBefore ? p : { node: p.node, offset: p.offset + text.length };
      if (pending) caret = applyPending(p.node, p.offset, text.length, pending);
      editor.selection = collapsedAt(caret);
    },
    "typing",
  );
}

export function insertSnippet(editor: Editor, snippet: string): void {
  const mark = snippet.indexOf("\u2038");
  const s = mark >= 0 ? snippet.slice(0, mark) + snippet.slice(mark + 1) : snippet;
  commandTransaction(editor, () => {
    deleteSelection(editor);
    const sel = editor.selection;
    if (!sel || !isCollapsed(sel)) return;
    const p = typingPosition(sel.anchor);
    let before = p.node.data.slice(0, p.offset);
    if (before.endsWith(EDGE)) before = before.slice(0, -1);
    const b = Array.from(before).pop() ?? "";
    const alnum = /^[\p{L}\p{N}]$/u;
    const first = Array.from(s)[0] ?? "";
    const space = alnum.test(b) && alnum.test(first) ? " " : "";
    insertText(p.node, p.offset, space + s, "after");
    const caret = { node: p.node, offset: p.offset + space.length + (mark >= 0 ? mark : s.length) };
    editor.selection = collapsedAt(caret);
  });
}

/** Puts a line break at the position; the caret goes after it unless it was at the first stop. */
function insertLineBreakAt(editor: Editor, te: Element, pos: Position): void {
  const cls = lineBreakClass();
  if (!cls) return;
  const atFirst = isFirstStop(te, pos);
  const br = makeElement(cls.tag);
  const node = pos.node;
  let caret: Position = pos;
  if (pos.offset === 0) {
    insert(br, node.parentNode as Node, node);
    const prev = br.previousSibling;
    if (isTextNode(prev)) caret = { node: prev, offset: prev.length };
  } else if (pos.offset >= node.length) {
    insertAfter(br, node);
  } else {
    const second = currentContext().edit.splitText(node, pos.offset);
    insert(br, second.parentNode as Node, second);
  }
  const next = br.nextSibling;
  if (!atFirst && isTextNode(next)) caret = { node: next, offset: 0 };
  editor.selection = collapsedAt(caret);
}

function firstTextNode(el: Element): Text | null {
  const walker = el.ownerDocument.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  return walker.nextNode() as Text | null;
}

function runEnterAction(editor: Editor, action: EnterAction, te: Element, pos: Position): void {
  switch (action) {
    case "split": {
      const second = split(te, pos);
      const first = firstTextNode(second);
      if (first) editor.selection = collapsedAt({ node: first, offset: Math.min(1, first.length) });
      return;
    }
    case "split-keep-cursor": {
      split(te, pos);
      const stop = lastStop(te);
      if (stop) editor.selection = collapsedAt(stop.pos);
      return;
    }
    case "insert-before": {
      const parent = te.parentElement;
      const tag = parent ? classOf(parent)?.defaultChild : null;
      if (!parent || !tag) return;
      const block = makeElement(tag);
      const text = makeText(EDGE + EDGE);
      block.appendChild(text);
      insert(block, parent, te);
      editor.selection = collapsedAt({ node: text, offset: 1 });
      return;
    }
    case "line-break":
      insertLineBreakAt(editor, te, pos);
      return;
    case "newline": {
      const p = typingPosition(pos);
      insertText(p.node, p.offset, "\n", "after");
      editor.selection = collapsedAt({ node: p.node, offset: p.offset + 1 });
      return;
    }
    case "lift": {
      const depth = depthOf(te);
      if (depth > 1) {
        setDepth(te, depth - 1);
        return;
      }
      const list = te.parentElement;
      const holder = list?.parentElement;
      const tag = holder ? classOf(holder)?.defaultChild : null;
      if (tag) retag(te, tag);
      return;
    }
    case "nothing":
      return;
  }
}

/**
 * Enter on the empty last line of code (its text ends with a line end and the caret is after
 * it) leaves the block: that line end goes and the parent's default block follows, the caret
 * in it. False when the last line is not empty or the parent takes no such block.
 */
function leaveCode(editor: Editor, te: Element, pos: Position): boolean {
  const p = typingPosition(pos);
  if (p.node.data[p.offset - 1] !== "\n") return false;
  const parent = te.parentElement;
  const tag = parent ? classOf(parent)?.defaultChild : null;
  if (!parent || !tag) return false;
  deleteText(p.node, p.offset - 1, 1);
  const block = makeElement(tag);
  const text = makeText(EDGE + EDGE);
  block.appendChild(text);
  insertAfter(block, te);
  editor.selection = collapsedAt({ node: text, offset: 1 });
  return true;
}

export function enter(editor: Editor): void {
  commandTransaction(editor, () => {
    deleteSelection(editor);
    const s = editor.selection;
    if (!s || !isCollapsed(s)) return;
    const p = normalizePosition(s.anchor);
    const te = textElementOf(p.node);
    const cls = classOf(te);
    if (!te || !cls) return;
    if (isEmptyText(te)) return runEnterAction(editor, cls.enterWhenEmpty, te, p);
    if (isLastStop(te, p)) {
      const tag = cls.followedBy();
      if (tag === null && cls.enterInMiddle === "newline" && leaveCode(editor, te, p)) return;
      if (tag === null) return runEnterAction(editor, cls.enterInMiddle, te, p);
      const next = newElement(te.ownerDocument, tag);
      if (!next) return;
      insertAfter(next, te);
      copyDeclaredAttributes(te, next);
      // The first caret stop inside it: its own text, or its first part's.
      const stop = firstStopIn(next);
      if (stop) editor.selection = collapsedAt(stop.pos);
      return;
    }
    if (isFirstStop(te, p)) return runEnterAction(editor, cls.enterAtStart, te, p);
    runEnterAction(editor, cls.enterInMiddle, te, p);
  });
}

export function lineBreak(editor: Editor): void {
  const cls = lineBreakClass();
  const s = editor.selection;
  if (!cls || !s) return;
  const start = textElementOf(normalizePosition(orderedEnds(s)[0]).node);
  if (!start || !accepts(start, cls.tag)) return;
  commandTransaction(editor, () => {
    deleteSelection(editor);
    const sel = editor.selection;
    if (!sel || !isCollapsed(sel)) return;
    const p = normalizePosition(sel.anchor);
    const te = textElementOf(p.node);
    if (te && accepts(te, cls.tag)) insertLineBreakAt(editor, te, p);
  });
}

/** Backspace, Delete and their word forms. */
export function deleteBy(editor: Editor, unit: MoveUnit): void {
  if (deleteSelection(editor)) return;
  const s = editor.selection;
  if (!s) return;
  const forward = unit === "forward" || unit === "wordForward";
  const target = moveCaret(editor.root, s.focus, unit);
  if (!target) {
    moveSelection(editor, unit, false);
    return;
  }
  if (forward) deleteRange(editor, s.focus, target);
  else deleteRange(editor, target, s.focus);
}
