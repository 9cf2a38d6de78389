// Rules 1–11: text nodes, edge characters, white space, format spans, parts,
// disallowed children, join marks, empty elements and adjacent lists.
import type { FormatEntry } from "../template";
import { normalizePosition, samePosition, type Position } from "../position";
import { classFor, classOf } from "../registry";
import {
  EDGE,
  accepts,
  allowedAt,
  contentNodes,
  inlineNodes,
  isDocumentElement,
  isElementNode,
  isEmptyText,
  isForeign,
  isSpan,
  isTextElement,
  isTextNode,
  sameAncestry,
  spanClasses,
  spanSignature,
  stripEdges,
} from "../text";
import {
  deleteText,
  insert,
  insertAfter,
  insertText,
  lift,
  makeElement,
  makeText,
  merge,
  memoized,
  mergeText,
  moveAfter,
  moveRest,
  moveTo,
  remove,
  replaceText,
  setAttribute,
  setClasses,
  unwrap,
  wrap,
  type RuleContext,
} from "./context";
import {
  adjacentPairAt,
  adjacentPairs,
  childNodeAt,
  childNodes,
  documentElements,
  spans,
  textElements,
  type RepairRule,
} from "./rule";

export const textNodes: RepairRule<[ChildNode]> = {
  id: "text-nodes",
  each: childNodes,
  tupleAt: childNodeAt,
  invalid: ([c]) => isTextNode(c) && (c.data === "" || isTextNode(c.previousSibling)),
  fix: ([c]) => {
    const text = c as Text;
    if (text.data === "") remove(text);
    else mergeText(text.previousSibling as Text, text);
  },
};

/** What is wrong with the edge characters of a text element, as the change that mends it. */
function edgeFault(te: Element): (() => void) | null {
  const nodes = inlineNodes(te);
  const first = nodes[0];
  const last = nodes[nodes.length - 1];
  const hasStart = isTextNode(first) && first.parentNode === te && first.data.startsWith(EDGE);
  const hasEnd =
    isTextNode(last) &&
    last.parentNode === te &&
    last.data.endsWith(EDGE) &&
    !(hasStart && last === first && last.length === 1);
  for (const node of nodes) {
    if (!isTextNode(node)) continue;
    for (let i = node.data.indexOf(EDGE); i >= 0; i = node.data.indexOf(EDGE, i + 1)) {
      if (hasStart && node === first && i === 0) continue;
      if (hasEnd && node === last && i === node.length - 1) continue;
      return () => deleteText(node, i, 1);
    }
  }
  if (hasStart && hasEnd) return null;
  const content = contentNodes(te);
  if (hasStart) {
    const tail = content[content.length - 1];
    return isTextNode(tail) ? () => insertText(tail, tail.length, EDGE, "before") : () => insert(makeText(EDGE), te);
  }
  const head = content[0];
  if (isTextNode(head)) return () => insertText(head, 0, EDGE, "after");
  return () => insert(makeText(EDGE), te, head ?? null);
}

export const edges: RepairRule<[Element]> = {
  id: "edges",
  each: textElements,
  invalid: ([te]) => edgeFault(te) !== null,
  fix: ([te]) => edgeFault(te)?.(),
};

type Item = { node: Text; offset: number; ch: string } | { el: Element; lineBreak: boolean };

function itemsOf(te: Element): Item[] {
  const items: Item[] = [];
  for (const node of inlineNodes(te)) {
    if (isTextNode(node)) {
      for (let i = 0; i < node.length; i++) if (node.data[i] !== EDGE) items.push({ node, offset: i, ch: node.data[i] });
    } else {
      items.push({ el: node, lineBreak: classOf(node)?.lineBreak === true });
    }
  }
  return items;
}

export const CONTROL_KEPT_SPACE = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/;
export const CONTROL = /[\u0000-\u0008\u000e-\u001f\u007f]/;
// A no-break space is not among them: it is the user's way to keep two words together.
export const OTHER_SPACE = /[\u0009-\u000d\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]/;

function caretAt(context: RuleContext, pos: Position): boolean {
  const s = context.edit.selection;
  if (!s) return false;
  const here = normalizePosition(pos);
  return [s.anchor, s.focus].some((end) => samePosition(normalizePosition(end), here));
}

/** Text alone (no inline element) free of every fault the white space rule mends: the common case, without items. */
function plainlyClean(te: Element, preserves: boolean): boolean {
  let text = "";
  for (const node of inlineNodes(te)) {
    if (!isTextNode(node)) return false;
    text += node.data;
  }
  text = stripEdges(text);
  if ((preserves ? CONTROL_KEPT_SPACE : CONTROL).test(text)) return false;
  if (preserves) return true;
  return !OTHER_SPACE.test(text) && !text.includes("  ") && !text.startsWith(" ") && !text.endsWith(" ");
}

function whitespaceFault(te: Element, context: RuleContext): (() => void) | null {
  if (plainlyClean(te, classOf(te)?.preserveWhitespace === true)) return null;
  const items = itemsOf(te);
  const preserves = classOf(te)?.preserveWhitespace === true;
  const control = preserves ? CONTROL_KEPT_SPACE : CONTROL;
  for (const item of items) {
    if ("ch" in item && control.test(item.ch)) return () => deleteText(item.node, item.offset, 1);
  }
  if (preserves) return null;
  const lastIndex = items.length - 1;
  for (let k = 0; k < items.length; k++) {
    const item = items[k];
    const previous = items[k - 1];
    if ("el" in item) {
      if (!item.lineBreak) continue;
      const before = item.el.previousSibling;
      const after = item.el.nextSibling;
      const stray =
        (k === 0 && !(isTextNode(before) && caretAt(context, { node: before, offset: before.length }))) ||
        (previous !== undefined && "el" in previous && previous.lineBreak) ||
        (k === lastIndex && !(isTextNode(after) && caretAt(context, { node: after, offset: 0 })));
      if (stray) return () => remove(item.el);
      continue;
    }
    if (OTHER_SPACE.test(item.ch)) return () => replaceText(item.node, item.offset, 1, " ");
    if (item.ch !== " ") continue;
    const stray =
      (k === 0 && !caretAt(context, { node: item.node, offset: item.offset })) ||
      (previous !== undefined && "ch" in previous && previous.ch === " ") ||
      (k === lastIndex && !caretAt(context, { node: item.node, offset: item.offset + 1 }));
    if (stray) return () => deleteText(item.node, item.offset, 1);
  }
  return null;
}

export const whitespace: RepairRule<[Element]> = {
  id: "whitespace",
  each: textElements,
  invalid: ([te], context) => whitespaceFault(te, context) !== null,
  fix: ([te], context) => whitespaceFault(te, context)?.(),
};

/** One class per group, the last one winning; known formats in the template's order, then the unknown. */
export function canonicalClasses(classes: readonly string[], formats: readonly FormatEntry[]): string[] {
  const index = (c: string): number => formats.findIndex((f) => f.class === c);
  const group = (c: string): string => formats[index(c)]?.group ?? "\u0000" + c;
  const kept = classes.filter((c, i) => !classes.slice(i + 1).some((later) => group(later) === group(c)));
  const known = kept.filter((c) => index(c) >= 0).sort((a, b) => index(a) - index(b));
  return [...known, ...kept.filter((c) => index(c) < 0)];
}

const sameList = (a: readonly string[], b: readonly string[]): boolean =>
  a.length === b.length && a.every((x, i) => x === b[i]);

function valueAttributesOf(span: Element, formats: readonly FormatEntry[]): [string, string][] {
  const out: [string, string][] = [];
  for (const c of spanClasses(span)) {
    const name = formats.find((f) => f.class === c)?.value;
    const value = name !== undefined ? span.getAttribute(name) : null;
    if (name !== undefined && value !== null && !out.some(([n]) => n === name)) out.push([name, value]);
  }
  return out;
}

export const flattenSpans: RepairRule<[Element]> = {
  id: "flatten-spans",
  each: spans,
  invalid: ([s], { template }) =>
    isSpan(s.parentNode) || !sameList(spanClasses(s), canonicalClasses(spanClasses(s), template.formats)),
  fix: ([s], { template }) => {
    const formats = template.formats;
    const parent = s.parentNode as Element;
    if (!isSpan(parent)) {
      setClasses(s, canonicalClasses(spanClasses(s), formats));
      return;
    }
    const values = valueAttributesOf(parent, formats);
    if (s.nextSibling) {
      const tail = makeElement("span");
      insertAfter(tail, parent);
      const classes = parent.getAttribute("class");
      if (classes !== null) setAttribute(tail, "class", classes);
      for (const [name, value] of values) setAttribute(tail, name, value);
      moveRest(s.nextSibling, tail);
    }
    for (const [name, value] of values) if (!s.hasAttribute(name)) setAttribute(s, name, value);
    setClasses(s, canonicalClasses([...spanClasses(parent), ...spanClasses(s)], formats));
    moveAfter(s, parent);
  },
};

function hostOf(span: Element): Element | null {
  let p = span.parentElement;
  while (p && isSpan(p)) p = p.parentElement;
  return p;
}

function disallowedFormats(span: Element, formats: readonly FormatEntry[]): string[] {
  const allowed = classOf(hostOf(span))?.allowedFormats ?? "all";
  if (allowed === "all") return [];
  return spanClasses(span).filter((c) => {
    const group = formats.find((f) => f.class === c)?.group;
    return group !== undefined && !allowed.includes(group);
  });
}

export const allowedFormats: RepairRule<[Element]> = {
  id: "allowed-formats",
  each: spans,
  invalid: ([s], { template }) => disallowedFormats(s, template.formats).length > 0,
  fix: ([s], { template }) => {
    const drop = disallowedFormats(s, template.formats);
    setClasses(
      s,
      spanClasses(s).filter((c) => !drop.includes(c)),
    );
  },
};

const emptySpan = (s: Element): boolean => spanClasses(s).length === 0 || stripEdges(s.textContent ?? "") === "";

export const meaninglessSpans: RepairRule<[Element]> = {
  id: "meaningless-spans",
  each: spans,
  invalid: ([s]) => {
    if (emptySpan(s)) return true;
    const previous = s.previousSibling;
    return isSpan(previous) && spanSignature(previous) === spanSignature(s);
  },
  fix: ([s]) => {
    if (emptySpan(s)) unwrap(s);
    else merge(s.previousSibling as Element, s);
  },
};

/** The index of the first part that is not in its place, or -1. */
function misplacedPart(el: Element): number {
  const parts = classOf(el)?.parts ?? [];
  for (let i = 0; i < parts.length; i++) {
    const node = el.childNodes[i];
    if (!isElementNode(node) || node.localName !== parts[i].tag) return i;
  }
  return -1;
}

export const requiredParts: RepairRule<[Element]> = {
  id: "required-parts",
  each: documentElements,
  invalid: ([el]) => misplacedPart(el) >= 0,
  fix: ([el]) => {
    const i = misplacedPart(el);
    const part = (classOf(el)?.parts ?? [])[i];
    const found = Array.from(el.children)
      .slice(i)
      .find((c) => c.localName === part.tag);
    const at = el.childNodes[i] ?? null;
    if (found) moveTo(found, el, at);
    else if (part.creatable) insert(makeElement(part.tag), el, at);
    else remove(el);
  },
};

export const disallowedChildren: RepairRule<[ChildNode]> = {
  id: "disallowed-children",
  each: childNodes,
  tupleAt: childNodeAt,
  invalid: ([c]) => !allowedAt(c.parentNode as Node, c),
  fix: ([c], { root }) => {
    const parent = c.parentNode as Element;
    if (isTextNode(c)) {
      const tag = classOf(parent)?.defaultChild ?? null;
      if (!/^\s*$/.test(c.data) && tag !== null) {
        const first = classFor(tag)?.parts[0];
        wrap(first ? wrap(c, first.tag) : c, tag);
      } else remove(c);
      return;
    }
    const unwraps = classOf(c)?.unwrapsWhereDisallowed === true && isTextElement(parent);
    if (isForeign(c) || (isElementNode(c) && unwraps)) {
      unwrap(c as Element);
      return;
    }
    if (!isElementNode(c) || !(isDocumentElement(c) || isSpan(c))) {
      remove(c);
      return;
    }
    const container = classOf(c)?.defaultContainer ?? null;
    if (container !== null && accepts(parent, container)) {
      wrap(c, container);
      return;
    }
    if (!liftable(c, parent, root)) {
      remove(c);
      return;
    }
    // The siblings right after it that this rule would lift next come out with it, so that a run of
    // paragraphs pasted into a list splits the list once, not once per paragraph.
    let last = c;
    for (let n = c.nextSibling; n && isElementNode(n) && liftsLike(n, parent, root); n = n.nextSibling) last = n;
    lift(c, last);
  },
};

/** Whether an ancestor of `parent` takes `el` or its default container, so that lifting can place it. */
function liftable(el: Element, parent: Element, root: Node): boolean {
  if (parent === root) return false;
  const container = classOf(el)?.defaultContainer ?? null;
  for (let a = parent.parentElement; a; a = a === root ? null : a.parentElement) {
    if (accepts(a, el.localName) || (container !== null && accepts(a, container))) return true;
  }
  return false;
}

/** Whether the fix above would lift `el`, a disallowed child of `parent`, as it lifts its predecessor. */
function liftsLike(el: Element, parent: Element, root: Node): boolean {
  if (allowedAt(parent, el) || isForeign(el) || !(isDocumentElement(el) || isSpan(el))) return false;
  if (classOf(el)?.unwrapsWhereDisallowed === true && isTextElement(parent)) return false;
  const container = classOf(el)?.defaultContainer ?? null;
  if (container !== null && accepts(parent, container)) return false;
  return liftable(el, parent, root);
}

const marksOf = (el: Element): string[] => (el.getAttribute("w-join") ?? "").split(/\s+/).filter((m) => m !== "");
const setMarks = (el: Element, marks: readonly string[]): void =>
  setAttribute(el, "w-join", marks.length > 0 ? marks.join(" ") : null);

/** The elements carrying each join mark, in document order. */
function marked(context: RuleContext): Map<string, Element[]> {
  return memoized(context, "join-marks", () => {
    const byMark = new Map<string, Element[]>();
    for (const el of Array.from(context.root.querySelectorAll("[w-join]"))) {
      for (const mark of new Set(marksOf(el))) {
        const list = byMark.get(mark);
        if (list) list.push(el);
        else byMark.set(mark, [el]);
      }
    }
    return byMark;
  });
}

function partnerOf(el: Element, mark: string, context: RuleContext): Element | null {
  return marked(context).get(mark)?.find((other) => other !== el) ?? null;
}

/** The first mark of the element that is lonely or whose pair starts here. */
function openMark(el: Element, context: RuleContext): { mark: string; partner: Element | null } | null {
  if (!el.hasAttribute("w-join")) return null;
  for (const mark of marksOf(el)) {
    const partner = partnerOf(el, mark, context);
    if (!partner || el.compareDocumentPosition(partner) & Node.DOCUMENT_POSITION_FOLLOWING) return { mark, partner };
  }
  return null;
}

export const joinMarks: RepairRule<[Element]> = {
  id: "join-marks",
  each: documentElements,
  invalid: ([el], context) => openMark(el, context) !== null,
  fix: ([el], context) => {
    const { root } = context;
    const open = openMark(el, context);
    if (!open) return;
    const own = marksOf(el).filter((m) => m !== open.mark);
    setMarks(el, own);
    const partner = open.partner;
    if (!partner) return;
    const rest = marksOf(partner).filter((m) => m !== open.mark);
    setMarks(partner, rest);
    if (classOf(el)?.joins !== false && el.localName === partner.localName && sameAncestry(el, partner, root)) {
      setAttribute(partner, "w-join", null);
      merge(el, partner);
      setMarks(el, [...own, ...rest]);
    }
  },
};

/** An atom of the content (a reference, a citation, a space), not one of the parts. */
function holdsAtom(el: Element): boolean {
  for (const d of Array.from(el.querySelectorAll("*"))) {
    const cls = classOf(d);
    if (!cls || cls.content !== "none" || !cls.keepWhenEmpty) continue;
    const parent = d.parentElement as Element;
    const parts = classOf(parent)?.parts ?? [];
    const index = Array.prototype.indexOf.call(parent.childNodes, d) as number;
    if (!(index < parts.length && parts[index].tag === d.localName)) return true;
  }
  return false;
}

/** Empty text, and no atom that would be lost with the element. */
export function isEmptyElement(el: Element): boolean {
  return isEmptyText(el) && !holdsAtom(el);
}

function holdsSelectionEnd(el: Element, context: RuleContext): boolean {
  const s = context.edit.selection;
  return !!s && (el.contains(s.anchor.node) || el.contains(s.focus.node));
}

export const emptyElements: RepairRule<[Element]> = {
  id: "empty-elements",
  each: documentElements,
  invalid: ([el], context) =>
    el !== context.root && isEmptyElement(el) && classOf(el)?.keepWhenEmpty !== true && !holdsSelectionEnd(el, context),
  fix: ([el]) => remove(el),
};

export const adjacentMerge: RepairRule<[Element, Element]> = {
  id: "adjacent-merge",
  each: adjacentPairs,
  tupleAt: adjacentPairAt,
  invalid: ([a, b]) => a.localName === b.localName && classOf(a)?.mergeWhenAdjacent === true,
  fix: ([a, b]) => merge(a, b),
};
