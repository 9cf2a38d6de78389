// Character formats and links, and the alignment and float of blocks.
import { isCollapsed, normalizePosition, type Position, type Selection } from "./position";
import { classOf, templateFormats } from "./registry";
import { lift, setAttribute, wrap, type Edit } from "./repair";
import { EDGE, inlineNodes, isSpan, isTextNode, spanClasses, textElementOf, valueAttribute } from "./text";
import { editTransaction, innermost, intersecting, rangeOf } from "./formatsEdit";

export interface FormatRequest {
  class?: string;
  group?: string;
  value?: string;
}

const classesAt = (t: Text): string[] => (isSpan(t.parentNode) ? spanClasses(t.parentNode as Element) : []);

/** Text nodes of text elements from the start's node to the end's node, in document order. */
function textsBetween(root: Element, start: Position, end: Position): Text[] {
  const out: Text[] = [];
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  let inside = false;
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n === start.node) inside = true;
    if (inside && textElementOf(n)) out.push(n as Text);
    if (n === end.node) break;
  }
  return out;
}

/** The part of a text node inside the range, without edge characters at either end. */
function partIn(t: Text, start: Position, end: Position): [number, number] {
  let from = t === start.node ? start.offset : 0;
  let to = t === end.node ? end.offset : t.length;
  while (from < to && t.data[from] === EDGE) from++;
  while (to > from && t.data[to - 1] === EDGE) to--;
  return [from, to];
}

/** Every character of the range other than edge characters carries the class, and there is one. */
export function hasFormat(root: Element, start: Position, end: Position, cls: string): boolean {
  let any = false;
  for (const t of textsBetween(root, start, end)) {
    const [from, to] = partIn(t, start, end);
    const chars = t.data.slice(from, to).split(EDGE).join("");
    if (chars === "") continue;
    if (!classesAt(t).includes(cls)) return false;
    any = true;
  }
  return any;
}

function groupOf(cls: string): string | undefined {
  return templateFormats().find((f) => f.class === cls)?.group;
}

/** "class=value" for a text node in a span with a value format of the group; undefined otherwise. */
function keyOf(node: Node | undefined, group: string): string | undefined {
  if (!isTextNode(node) || !isSpan(node.parentNode)) return undefined;
  const span = node.parentNode as Element;
  for (const c of spanClasses(span)) {
    const attribute = valueAttribute(c);
    if (attribute !== undefined && groupOf(c) === group) return `${c}=${span.getAttribute(attribute) ?? ""}`;
  }
  return undefined;
}

/** The run of inline nodes around the position that carry the same value format of the group. */
export function linkRun(pos: Position, group: string): [Position, Position] | null {
  const te = textElementOf(pos.node);
  if (!te) return null;
  const nodes = inlineNodes(te);
  let i = nodes.indexOf(pos.node);
  if (i < 0) return null;
  if (!(pos.offset > 0 && keyOf(pos.node, group) !== undefined) && pos.offset >= pos.node.length) i++;
  const key = keyOf(nodes[i], group);
  if (key === undefined) return null;
  let first = i;
  let last = i;
  while (first > 0 && keyOf(nodes[first - 1], group) === key) first--;
  while (last < nodes.length - 1 && keyOf(nodes[last + 1], group) === key) last++;
  const a = nodes[first] as Text;
  const b = nodes[last] as Text;
  return [
    { node: a, offset: 0 },
    { node: b, offset: b.length },
  ];
}

/**
 * Sets, toggles or removes a format over the selection. A caret with a format
 * that has no value only switches the pending formats (`toggle`).
 */
export function applyFormat(
  edit: Edit,
  request: FormatRequest,
  toggle: (cls: string | null, group: string | null) => void = () => {},
): void {
  const s = edit.selection;
  if (!s) return;
  const formats = templateFormats();
  const group = request.class !== undefined ? groupOf(request.class) : request.group;
  const valued =
    request.class !== undefined
      ? valueAttribute(request.class) !== undefined
      : formats.some((f) => f.group === request.group && f.value !== undefined);
  if (isCollapsed(s) && !valued) {
    toggle(request.class ?? null, request.class === undefined ? (request.group ?? null) : null);
    return;
  }
  let range: [Position, Position] | null;
  if (isCollapsed(s)) range = group !== undefined ? linkRun(normalizePosition(s.anchor), group) : null;
  else range = rangeOf(s);
  if (!range) return;
  const [start, end] = range;
  editTransaction(edit, () => {
    const nodes: Text[] = [];
    for (const t of textsBetween(edit.root, start, end)) {
      const [from, to] = partIn(t, start, end);
      if (from >= to) continue;
      if (to < t.length) edit.splitText(t, to);
      nodes.push(from > 0 ? edit.splitText(t, from) : t);
    }
    const cls = request.class;
    let add: string | null = null;
    let removed: (c: string) => boolean = () => false;
    if (cls !== undefined && request.value !== undefined) add = cls;
    else if (cls !== undefined) {
      if (nodes.every((n) => classesAt(n).includes(cls))) removed = (c) => c === cls;
      else add = cls;
    } else removed = (c) => groupOf(c) === request.group;
    for (const node of nodes) {
      if (add !== null) {
        const span = wrap(node, "span");
        setAttribute(span, "class", add);
        const attribute = valueAttribute(add);
        if (attribute !== undefined && request.value !== undefined) setAttribute(span, attribute, request.value);
        continue;
      }
      const parent = node.parentNode;
      if (!isSpan(parent)) continue;
      const own = spanClasses(parent as Element);
      if (!own.some(removed)) continue;
      const kept = own.filter((c) => !removed(c));
      lift(node as unknown as Element);
      if (kept.length === 0) continue;
      const span = wrap(node, "span");
      setAttribute(span, "class", kept.join(" "));
      for (const c of kept) {
        const attribute = valueAttribute(c);
        const value = attribute !== undefined ? (parent as Element).getAttribute(attribute) : null;
        if (attribute !== undefined && value !== null) setAttribute(span, attribute, value);
      }
    }
  });
}

type Placement = "align" | "float";

const placeable = (kind: Placement) => (el: Element): boolean =>
  kind === "align" ? classOf(el)?.alignable === true : classOf(el)?.floatable === true;

function placementTargets(root: Element, selection: Selection | null, kind: Placement): Element[] {
  if (!selection) return [];
  if (isCollapsed(selection)) {
    const el = innermost(root, normalizePosition(selection.anchor).node, placeable(kind));
    return el ? [el] : [];
  }
  const [start, end] = rangeOf(selection);
  return intersecting(root, start, end, placeable(kind));
}

export function alignTargets(edit: Edit): Element[] {
  return placementTargets(edit.root, edit.selection, "align");
}

export function floatTargets(edit: Edit): Element[] {
  return placementTargets(edit.root, edit.selection, "float");
}

export const ALIGNMENTS = ["left", "center", "right"] as const;
export const FLOATS = ["here", "top", "bottom", "auto"] as const;

/** Sets `align` on every target; "left" is the absence of the attribute. */
export function align(edit: Edit, value: (typeof ALIGNMENTS)[number]): void {
  const targets = alignTargets(edit);
  if (targets.length === 0) return;
  editTransaction(edit, () => {
    for (const el of targets) setAttribute(el, "align", value === "left" ? null : value);
  });
}

/** Sets `float` on every target; "here" is the absence of the attribute. */
export function float(edit: Edit, value: (typeof FLOATS)[number]): void {
  const targets = floatTargets(edit);
  if (targets.length === 0) return;
  editTransaction(edit, () => {
    for (const el of targets) setAttribute(el, "float", value === "here" ? null : value);
  });
}
