// Turning blocks into other kinds: a paragraph into a heading, a bullet list into
// a numbered one. A conversion that the repair would undo is rolled back whole.
import {
  elementAtPath,
  elementPath,
  isCollapsed,
  normalizePosition,
  orderedEnds,
  positionAtPath,
  positionPath,
  type Position,
  type Selection,
} from "./position";
import { activeTemplate, classFor, classOf, lineBreakClass } from "./registry";
import { insert, makeElement, makeText, moveAll, repair, retag, withContext, type Edit } from "./repair";
import { accepts, isTextElement, partCount } from "./text";
import { Editor } from "./transaction";
import { innermost, intersecting, setSelection } from "./formatsEdit";

export type ConvertRequest = string | { to: string; path: readonly number[] };

const convertible = (el: Element): boolean => (classOf(el)?.convertibleTo.length ?? 0) > 0;

/** The convertible ancestors of the position, innermost first. */
export function chain(root: Element, pos: Position): Element[] {
  const out: Element[] = [];
  for (let el = pos.node.parentElement; el && el !== root; el = el.parentElement) if (convertible(el)) out.push(el);
  return out;
}

/** The elements a conversion by tag changes: the caret's convertible block, or all of its kind in the range. */
function targetsOf(root: Element, selection: Selection | null): Element[] {
  if (!selection) return [];
  const [start, end] = orderedEnds(selection);
  const first = innermost(root, normalizePosition(start).node, convertible);
  if (!first) return [];
  if (isCollapsed(selection)) return [first];
  const tag = first.localName;
  return intersecting(root, normalizePosition(start), normalizePosition(end), (el) => el.localName === tag);
}

const inside = (el: Element, s: Selection | null): boolean => !!s && el.contains(s.anchor.node) && el.contains(s.focus.node);

/** Converts one element into the tag through the current rule context; returns the new element. */
function convertOne(edit: Edit, x: Element, tag: string): Element {
  const from = classOf(x);
  const to = classFor(tag);
  const before = edit.selection;
  const next = retag(x, tag);
  if (from?.content === "text" && to?.content === "children" && to.parts.length > 0) {
    const part = makeElement(to.parts[0].tag);
    insert(part, next, null);
    moveAll(Array.from(next.childNodes).filter((n) => n !== part), part);
  }
  if (from?.content === "children" && from.parts.length > 0 && to?.content === "text") {
    const parts = Array.from(x.childNodes).slice(0, partCount(x));
    let first = true;
    for (const part of parts) {
      if (!isTextElement(part)) continue;
      if (!first) insert(makeText(" "), next, null);
      first = false;
      moveAll(Array.from(part.childNodes), next);
    }
    if (inside(next, before)) setSelection(edit, before);
  }
  if (from?.preserveWhitespace === true && to?.preserveWhitespace !== true) keepLines(edit, next);
  const newDefault = to?.defaultChild ?? null;
  for (const child of Array.from(next.children)) {
    const found = (classOf(child)?.becomes ?? []).find((t) => accepts(next, t));
    if (found === undefined) continue;
    if (!accepts(next, child.localName) || (child.localName === from?.defaultChild && found === newDefault)) {
      retag(child, found);
    }
  }
  return next;
}

/**
 * The line ends of text that kept its white space become line breaks, where the
 * new kind takes them, so that converted code keeps its lines.
 */
function keepLines(edit: Edit, el: Element): void {
  const tag = lineBreakClass()?.tag;
  if (tag === undefined || !accepts(el, tag)) return;
  const doc = el.ownerDocument;
  const walker = doc.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if ((n as Text).data.includes("\n")) nodes.push(n as Text);
  for (let node of nodes) {
    for (let i = node.data.indexOf("\n"); i >= 0; i = node.data.indexOf("\n")) {
      const rest = i + 1 < node.length ? edit.splitText(node, i + 1) : null;
      edit.deleteText(node, i, 1);
      insert(makeElement(tag), node.parentNode as Node, node.nextSibling);
      if (!rest) break;
      node = rest;
    }
  }
}

class Refused extends Error {}

/**
 * Converts the targets into the tag in one transaction with repair. When nothing
 * converts, or the repair takes a converted element away again, everything is
 * rolled back and the answer is false. The rollback needs the outermost transaction.
 */
export function convert(edit: Edit, request: ConvertRequest): boolean {
  let tag: string;
  let targets: Element[];
  if (typeof request === "string") {
    tag = request;
    targets = targetsOf(edit.root, edit.selection);
  } else {
    tag = request.to;
    const el = elementAtPath(edit.root, request.path);
    targets = el ? [el] : [];
  }
  try {
    edit.transaction(() => {
      const template = activeTemplate();
      const made = withContext({ edit, root: edit.root, template }, () =>
        targets.filter((x) => classOf(x)?.convertibleTo.includes(tag) === true).map((x) => convertOne(edit, x, tag)),
      );
      repair(edit, edit.root, template);
      if (made.length === 0 || made.some((el) => !edit.root.contains(el) || el.localName !== tag)) throw new Refused();
    });
  } catch (error) {
    if (error instanceof Refused) return false;
    throw error;
  }
  return true;
}

/** Whether `convert` would succeed, found on a deep copy; the document is not touched. */
export function canConvert(root: Element, selection: Selection | null, tag: string, element: Element | null): boolean {
  if (!selection || !root.contains(selection.anchor.node) || !root.contains(selection.focus.node)) return false;
  if (element && !root.contains(element)) return false;
  const el = element ?? innermost(root, normalizePosition(selection.focus).node, convertible);
  if (!el || !(classOf(el)?.convertibleTo.includes(tag) ?? false)) return false;
  const copy = root.cloneNode(true) as Element;
  const scratch = new Editor(copy, { bindLook: false });
  const map = (p: Position): Position => positionAtPath(copy, positionPath(root, p));
  scratch.selection = { anchor: map(selection.anchor), focus: map(selection.focus) };
  return convert(scratch, element ? { to: tag, path: elementPath(root, element) } : tag);
}

/** The tags the innermost convertible element at the selection can become now. */
export function convertTargets(edit: Edit): string[] {
  const s = edit.selection;
  if (!s) return [];
  const el = innermost(edit.root, normalizePosition(s.focus).node, convertible);
  if (!el) return [];
  return (classOf(el)?.convertibleTo ?? []).filter((tag) => canConvert(edit.root, s, tag, null));
}

