// Positions in the document: caret stops, paths from a root, movement and the
// path texts of messages. Every function takes the root it works in, so the
// same code serves the document and scratch copies (fragments, snapshots).
import { classOf } from "./registry";
import { EDGE, inlineNodes, isElementNode, isTextElement, isTextNode, textElementOf } from "./text";

export interface Position {
  node: Text;
  offset: number;
}

export interface Selection {
  anchor: Position;
  focus: Position;
}

export interface CharacterUnit {
  node: Text;
  offset: number;
  ch: string;
}

export interface ElementUnit {
  el: Element;
}

export type Unit = CharacterUnit | ElementUnit;

export interface CaretStop {
  pos: Position;
  before: Unit | null;
  after: Unit | null;
}

export interface PositionPath {
  path: number[];
  offset: number;
}

export interface SelectionPath {
  anchor: PositionPath;
  focus: PositionPath;
}

export type MoveUnit = "forward" | "backward" | "wordForward" | "wordBackward" | "documentStart" | "documentEnd";

export interface Gap {
  parent: Element;
  /** The child the gap stands before; null at the end. */
  before: Element | null;
}

export type BlockSlot = { element: Element } | { gap: Gap };

export const isCharacter = (unit: Unit | null | undefined): unit is CharacterUnit => !!unit && "ch" in unit;

export function isCollapsed(selection: Selection): boolean {
  return samePosition(selection.anchor, selection.focus);
}

export function samePosition(a: Position, b: Position): boolean {
  return a.node === b.node && a.offset === b.offset;
}

/** Negative when a comes first. */
export function comparePositions(a: Position, b: Position): number {
  if (a.node === b.node) return a.offset - b.offset;
  return a.node.compareDocumentPosition(b.node) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
}

export function orderedEnds(selection: Selection): [Position, Position] {
  return comparePositions(selection.anchor, selection.focus) <= 0
    ? [selection.anchor, selection.focus]
    : [selection.focus, selection.anchor];
}

/** The canonical position: span boundaries belong to the text before, never outside the edges. */
export function normalizePosition(pos: Position): Position {
  const te = textElementOf(pos.node);
  if (!te) return pos;
  const nodes = inlineNodes(te);
  let index = nodes.indexOf(pos.node);
  if (index < 0) return pos;
  let { node, offset } = pos;
  while (offset === 0 && index > 0 && isTextNode(nodes[index - 1])) {
    node = nodes[--index] as Text;
    offset = node.length;
  }
  if (index === 0 && offset === 0 && node.data.startsWith(EDGE)) offset = 1;
  // A last edge alone in its node sits after other text: step back over it into that text.
  const least = index === 0 ? 1 : 0;
  if (index === nodes.length - 1 && offset === node.length && node.data.endsWith(EDGE) && offset > least) {
    offset -= 1;
    if (offset === 0 && index > 0 && isTextNode(nodes[index - 1])) {
      node = nodes[index - 1] as Text;
      offset = node.length;
    }
  }
  return { node, offset };
}

function unitsOf(te: Element): Unit[] {
  const units: Unit[] = [];
  for (const node of inlineNodes(te)) {
    if (isTextNode(node)) {
      let offset = 0;
      // A surrogate pair is one unit: the caret never splits it.
      for (const ch of node.data) {
        units.push({ node, offset, ch });
        offset += ch.length;
      }
    } else {
      units.push({ el: node });
    }
  }
  return units;
}

/** The places the caret may stand in a text element, between its edge characters. */
export function caretStops(te: Element): CaretStop[] {
  const units = unitsOf(te);
  const first = units.shift();
  const last = units.pop();
  const stops: CaretStop[] = [];
  for (let k = 0; k <= units.length; k++) {
    const before = k > 0 ? units[k - 1] : null;
    const after = k < units.length ? units[k] : null;
    const left = before ?? first;
    const right = after ?? last;
    let pos: Position;
    if (isCharacter(left)) pos = { node: left.node, offset: left.offset + left.ch.length };
    else if (isCharacter(right)) pos = { node: right.node, offset: right.offset };
    else continue;
    stops.push({ pos: normalizePosition(pos), before, after });
  }
  return stops;
}

export function stopIndex(stops: readonly CaretStop[], pos: Position): number {
  const normal = normalizePosition(pos);
  return stops.findIndex((stop) => samePosition(stop.pos, normal));
}

/**
 * The node's index among its parent's child nodes (`elements`: among its child
 * elements). Counted from the nearer end, so that a place near the end of a long
 * document costs as little as one near its start.
 */
function childIndex(node: Node, parent: Node, elements: boolean): number {
  let before: Node | null = node;
  let after: Node | null = node;
  for (let steps = 0; ; steps++) {
    before = before && (elements ? (before as Element).previousElementSibling : before.previousSibling);
    if (!before) return steps;
    after = after && (elements ? (after as Element).nextElementSibling : after.nextSibling);
    if (!after) return (elements ? (parent as Element).childElementCount : parent.childNodes.length) - 1 - steps;
  }
}

export function elementPath(root: Element, el: Element): number[] {
  const path: number[] = [];
  for (let e: Element = el; e !== root; ) {
    const parent = e.parentElement;
    if (!parent) throw new Error("the element is not under the root");
    path.unshift(childIndex(e, parent, true));
    e = parent;
  }
  return path;
}

export function elementAtPath(root: Element, path: readonly number[]): Element | null {
  let el: Element | null = root;
  for (const i of path) {
    el = el?.children[i] ?? null;
    if (!el) return null;
  }
  return el;
}

export function positionPath(root: Element, pos: Position): PositionPath {
  const path: number[] = [];
  for (let n: Node = pos.node; n !== root; ) {
    const parent = n.parentNode;
    if (!parent) throw new Error("the position is not under the root");
    path.unshift(childIndex(n, parent, false));
    n = parent;
  }
  return { path, offset: pos.offset };
}

export function positionAtPath(root: Element, path: PositionPath): Position {
  let node: Node | undefined = root;
  for (const i of path.path) node = node?.childNodes[i];
  if (!isTextNode(node)) throw new Error("position path does not lead to a text node");
  return { node, offset: Math.max(0, Math.min(path.offset, node.length)) };
}

export function selectionPath(root: Element, selection: Selection | null): SelectionPath | null {
  return selection ? { anchor: positionPath(root, selection.anchor), focus: positionPath(root, selection.focus) } : null;
}

export function selectionAtPath(root: Element, path: SelectionPath | null): Selection | null {
  return path ? { anchor: positionAtPath(root, path.anchor), focus: positionAtPath(root, path.focus) } : null;
}

export function isCollapsedElement(el: Element): boolean {
  return el.hasAttribute("collapsed") && classOf(el)?.collapsible === true;
}

/** The outermost collapsed element holding the node (the node included), below the root. */
export function collapsedAncestor(root: Element, node: Node): Element | null {
  let found: Element | null = null;
  for (let n: Node | null = node; n && n !== root; n = n.parentNode) {
    if (isElementNode(n) && isCollapsedElement(n)) found = n;
  }
  return found;
}

/** Text elements in document order, entering neither text elements nor collapsed elements. */
export function textElementsInOrder(root: Element): Element[] {
  if (isCollapsedElement(root)) return [];
  if (isTextElement(root)) return [root];
  const out: Element[] = [];
  for (const child of Array.from(root.children)) out.push(...textElementsInOrder(child));
  return out;
}

export function firstStop(te: Element): CaretStop | null {
  return caretStops(te)[0] ?? null;
}

export function lastStop(te: Element): CaretStop | null {
  const stops = caretStops(te);
  return stops[stops.length - 1] ?? null;
}

export function firstStopIn(el: Element): CaretStop | null {
  for (const te of textElementsInOrder(el)) {
    const stop = firstStop(te);
    if (stop) return stop;
  }
  return null;
}

export function lastStopIn(el: Element): CaretStop | null {
  const elements = textElementsInOrder(el);
  for (let i = elements.length - 1; i >= 0; i--) {
    const stop = lastStop(elements[i]);
    if (stop) return stop;
  }
  return null;
}

function beside(root: Element, el: Element, after: boolean): Position | null {
  const te = textElementOf(el);
  if (te) {
    const stop = caretStops(te).find((s) => {
      const unit = after ? s.before : s.after;
      return !!unit && !isCharacter(unit) && unit.el === el;
    });
    return stop ? stop.pos : beside(root, te, after);
  }
  const candidates = textElementsInOrder(root).filter((t) => {
    if (el.contains(t)) return false;
    const relation = el.compareDocumentPosition(t);
    return after ? !!(relation & Node.DOCUMENT_POSITION_FOLLOWING) : !!(relation & Node.DOCUMENT_POSITION_PRECEDING);
  });
  if (after) {
    for (const t of candidates) {
      const stop = firstStop(t);
      if (stop) return stop.pos;
    }
  } else {
    for (let i = candidates.length - 1; i >= 0; i--) {
      const stop = lastStop(candidates[i]);
      if (stop) return stop.pos;
    }
  }
  return null;
}

export function positionAfter(root: Element, el: Element): Position | null {
  return beside(root, el, true);
}

export function positionBefore(root: Element, el: Element): Position | null {
  return beside(root, el, false);
}

const WORD = /^[\p{L}\p{N}_]$/u;

function moveByUnit(root: Element, pos: Position, forward: boolean): Position | null {
  const te = textElementOf(pos.node);
  if (!te) return null;
  const stops = caretStops(te);
  const i = stopIndex(stops, pos);
  if (i < 0) return null;
  const unit = forward ? stops[i].after : stops[i].before;
  if (!unit) return forward ? positionAfter(root, te) : positionBefore(root, te);
  if (!isCharacter(unit)) {
    const inside = forward ? firstStopIn(unit.el) : lastStopIn(unit.el);
    if (inside) return inside.pos;
  }
  return stops[forward ? i + 1 : i - 1]?.pos ?? null;
}

function moveByWord(root: Element, pos: Position, forward: boolean): Position | null {
  const te = textElementOf(pos.node);
  const stops = te ? caretStops(te) : [];
  let i = stopIndex(stops, pos);
  const unitAt = (k: number): Unit | null => (forward ? stops[k].after : stops[k].before);
  if (i < 0 || !isCharacter(unitAt(i))) return moveByUnit(root, pos, forward);
  const step = forward ? 1 : -1;
  const isWord = (k: number): boolean | null => {
    const unit = unitAt(k);
    return isCharacter(unit) ? WORD.test(unit.ch) : null;
  };
  while (isWord(i) === false) i += step;
  while (isWord(i) === true) i += step;
  return stops[i].pos;
}

export function moveCaret(root: Element, pos: Position, unit: MoveUnit): Position | null {
  switch (unit) {
    case "forward":
      return moveByUnit(root, pos, true);
    case "backward":
      return moveByUnit(root, pos, false);
    case "wordForward":
      return moveByWord(root, pos, true);
    case "wordBackward":
      return moveByWord(root, pos, false);
    case "documentStart":
      return firstStopIn(root)?.pos ?? null;
    case "documentEnd":
      return lastStopIn(root)?.pos ?? null;
  }
}

/** The text element of the node, and while that one lies inside another, that one. */
export function outermostTextElement(node: Node): Element | null {
  let te: Element | null = isTextElement(node) ? (node as Element) : textElementOf(node);
  while (te) {
    const outer = textElementOf(te);
    if (!outer) break;
    te = outer;
  }
  return te;
}

function holdsStop(el: Element): boolean {
  return firstStopIn(el) !== null;
}

/** Outermost text elements and gaps (places where only a new default child can go), in order. */
export function blockSlots(root: Element): BlockSlot[] {
  const slots: BlockSlot[] = [];
  const walk = (el: Element): void => {
    const children = Array.from(el.children);
    const gaps = classOf(el)?.defaultChild != null;
    for (let i = 0; i <= children.length; i++) {
      const prev = children[i - 1];
      const next = children[i];
      if (gaps && (prev || next) && !(prev && holdsStop(prev)) && !(next && holdsStop(next))) {
        slots.push({ gap: { parent: el, before: next ?? null } });
      }
      if (!next || isCollapsedElement(next)) continue;
      if (isTextElement(next)) slots.push({ element: next });
      else walk(next);
    }
  };
  walk(root);
  return slots;
}

/** The gap next to the outermost text element of a position, in the direction given. */
export function gapBeside(root: Element, pos: Position, other: Position | null, direction: "forward" | "backward"): Gap | null {
  const te = outermostTextElement(pos.node);
  if (!te) return null;
  if (other && outermostTextElement(other.node) === te) return null;
  const slots = blockSlots(root);
  const i = slots.findIndex((slot) => "element" in slot && slot.element === te);
  if (i < 0) return null;
  const slot = slots[direction === "forward" ? i + 1 : i - 1];
  return slot && "gap" in slot ? slot.gap : null;
}

/** The inline text element whose edge the position stands at, when an element follows (precedes) it. */
export function inlineEdge(pos: Position, direction: "forward" | "backward"): Element | null {
  const n = textElementOf(pos.node);
  const r = n ? textElementOf(n) : null;
  if (!n || !r) return null;
  const stops = caretStops(n);
  const i = stopIndex(stops, pos);
  if (i < 0 || i !== (direction === "forward" ? stops.length - 1 : 0)) return null;
  const nodes = inlineNodes(r);
  const neighbour = nodes[nodes.indexOf(n) + (direction === "forward" ? 1 : -1)];
  return isElementNode(neighbour) ? n : null;
}

/** A text node of a text element's own content (not of its parts, not of an inline element inside). */
function isInlineText(n: Node): n is Text {
  const te = textElementOf(n);
  return te !== null && inlineNodes(te).includes(n as Text);
}

function inlineTextNodes(root: Element): Text[] {
  const out: Text[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if (isInlineText(n)) out.push(n);
  return out;
}

/** The first node after the node and its descendants, within the root. */
function nodeAfter(root: Element, node: Node): Node | null {
  for (let n: Node | null = node; n && n !== root; n = n.parentNode) if (n.nextSibling) return n.nextSibling;
  return null;
}

/** The first inline text at or after the node in document order (its own descendants included). */
function inlineTextFrom(root: Element, start: Node | null): Text | null {
  for (let n = start; n; n = n.firstChild ?? nodeAfter(root, n)) if (isTextNode(n) && isInlineText(n)) return n;
  return null;
}

function lastInlineText(root: Element): Text | null {
  // Backwards in document order: the previous sibling's last descendant, else the parent.
  let n: Node | null = root;
  while (n.lastChild) n = n.lastChild;
  while (n && n !== root) {
    if (isTextNode(n) && isInlineText(n)) return n;
    if (n.previousSibling) {
      n = n.previousSibling;
      while (n.lastChild) n = n.lastChild;
    } else n = n.parentNode;
  }
  return null;
}

/** The model position of a point of the platform's selection or of a click. */
export function modelPosition(root: Element, node: Node, offset: number): Position | null {
  // Outside the root the document order is the page's: the plain search over every text.
  if (node !== root && !root.contains(node)) return modelPositionAmong(root, inlineTextNodes(root), node, offset);
  // Within it, only the texts from the point on are looked at, and the last one when none follows.
  const a: Node | null = isTextNode(node) ? node : (node.childNodes[offset] ?? null);
  const found = a ? inlineTextFrom(root, a) : inlineTextFrom(root, nodeAfter(root, node));
  const last = found ? null : lastInlineText(root);
  if (!found && !last) return null;
  const collapsed = collapsedAncestor(root, node);
  if (collapsed) return positionAfter(root, collapsed);
  if (isTextNode(node) && found === node) return normalizePosition({ node, offset: Math.min(offset, node.length) });
  if (found) return normalizePosition({ node: found, offset: 0 });
  return normalizePosition({ node: last as Text, offset: (last as Text).length });
}

function modelPositionAmong(root: Element, texts: Text[], node: Node, offset: number): Position | null {
  if (texts.length === 0) return null;
  const collapsed = collapsedAncestor(root, node);
  if (collapsed) return positionAfter(root, collapsed);
  if (isTextNode(node) && texts.includes(node)) return normalizePosition({ node, offset: Math.min(offset, node.length) });
  const a: Node | null = isTextNode(node) ? node : (node.childNodes[offset] ?? null);
  const found = texts.find((t) => {
    if (a) return t === a || a.contains(t) || !!(a.compareDocumentPosition(t) & Node.DOCUMENT_POSITION_FOLLOWING);
    return !node.contains(t) && !!(node.compareDocumentPosition(t) & Node.DOCUMENT_POSITION_FOLLOWING);
  });
  if (found) return normalizePosition({ node: found, offset: 0 });
  const last = texts[texts.length - 1];
  return normalizePosition({ node: last, offset: last.length });
}

/** "w-body > w-item-list[2] > w-item[3] > span": the path of messages. */
export function pathText(root: Element, el: Element): string {
  const steps: string[] = [];
  for (let e: Element | null = el; e && e !== root; e = e.parentElement) {
    const parent = e.parentElement;
    const same = parent ? Array.from(parent.children).filter((c) => c.localName === e!.localName) : [e];
    steps.unshift(same.length > 1 ? `${e.localName}[${same.indexOf(e) + 1}]` : e.localName);
  }
  steps.unshift(root.localName);
  return steps.join(" > ");
}
