// Read-only queries the toolbar and menus show: what is on, shown or allowed at the caret.
import { bibliographyEntries } from "../bib/citations";
import type { ElementClass } from "./element";
import { cellContext } from "./grid";
import { elementQuery } from "./elementQueries";
import { isReferenceable } from "./ids";
import { canInsert } from "./insert";
import { isCollapsed, normalizePosition, orderedEnds, type Position, type Selection } from "./position";
import { activeTemplate, classOf, loadedTemplate, templateClasses } from "./registry";
import { EDGE, isSpan, spanClasses, textElementOf } from "./text";
import type { Session } from "./commands";

export interface TableState {
  merge: boolean;
  mergeDown: boolean;
  split: boolean;
  /** null when the grid's kind has no header attribute. */
  header: boolean | null;
  lineAbove: boolean;
  lineBelow: boolean;
}

/** What the alignment, float, table and conversion code answers; it installs its own. */
export interface EditingQueries {
  alignTargets(session: Session): Element[];
  floatTargets(session: Session): Element[];
  table(session: Session): TableState;
  chain(session: Session): Element[];
}

const NO_TABLE: TableState = { merge: false, mergeDown: false, split: false, header: null, lineAbove: false, lineBelow: false };

let queries: EditingQueries = {
  alignTargets: () => [],
  floatTargets: () => [],
  table: () => NO_TABLE,
  chain: () => [],
};

export function setEditingQueries(next: Partial<EditingQueries>): void {
  queries = { ...queries, ...next };
}

export interface EditingState {
  undo: boolean;
  redo: boolean;
  formats: Record<string, { shown: boolean; on: boolean }>;
  color: boolean;
  font: boolean;
  link: { shown: boolean; enabled: boolean; on: boolean };
  align: { shown: boolean; current: string };
  float: { shown: boolean; current: string };
  draw: { enabled: boolean; on: boolean };
  look: string | undefined;
  table: { shown: boolean } & TableState;
  insert: Record<string, boolean>;
  chain: Element[];
  named: Element | null;
}

/** Insertable classes, by their Insert label in the locale's order. */
export function insertableKinds(): ElementClass[] {
  const label = (c: ElementClass): string => c.insertLabel ?? c.label;
  return templateClasses()
    .filter((c) => c.insertable)
    .sort((a, b) => label(a).localeCompare(label(b)));
}

/** The elements under the root whose class passes the test, found by their tags. */
export function elementsOfClasses(root: Element, test: (cls: ElementClass) => boolean): Element[] {
  const tags = templateClasses()
    .filter(test)
    .map((cls) => cls.tag);
  if (tags.length === 0) return [];
  const selector = tags.join(",");
  return elementQuery(root, selector, () => Array.from(root.querySelectorAll(selector)));
}

function groupAllowed(te: Element | null, group: string): boolean {
  if (!te) return true;
  const allowed = classOf(te)?.allowedFormats ?? "all";
  return allowed === "all" || allowed.includes(group);
}

interface Char {
  node: Text;
  classes: string[];
}

/** Every character of the range other than edge characters, with the classes of its span. */
function charactersOf(root: Element, selection: Selection): Char[] {
  const [start, end] = orderedEnds(selection);
  const out: Char[] = [];
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  let inside = false;
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const t = n as Text;
    if (t === start.node) inside = true;
    if (!inside) continue;
    const from = t === start.node ? start.offset : 0;
    const to = t === end.node ? end.offset : t.length;
    const classes = isSpan(t.parentNode) ? spanClasses(t.parentNode as Element) : [];
    for (const ch of t.data.slice(from, to)) if (ch !== EDGE) out.push({ node: t, classes });
    if (t === end.node) break;
  }
  return out;
}

function linkSpanAt(pos: Position): Element | null {
  const parent = pos.node.parentNode;
  return isSpan(parent) && spanClasses(parent as Element).includes("link") ? (parent as Element) : null;
}

export function linkAtSelection(session: Session): string | null {
  const s = session.editor.selection;
  if (!s) return null;
  if (isCollapsed(s)) return linkSpanAt(normalizePosition(s.focus))?.getAttribute("href") ?? null;
  const chars = charactersOf(session.editor.root, s);
  if (chars.length === 0 || !chars.every((c) => c.classes.includes("link"))) return null;
  return linkSpanAt({ node: chars[0].node, offset: 0 })?.getAttribute("href") ?? null;
}

export function editingState(session: Session): EditingState {
  const editor = session.editor;
  const root = editor.root;
  const s = editor.selection;
  const caret = s ? normalizePosition(s.focus) : null;
  const te = caret ? textElementOf(caret.node) : null;
  const template = activeTemplate();
  const chars = s && !isCollapsed(s) ? charactersOf(root, s) : [];
  const cursor = s && isCollapsed(s) ? session.cursorFormat() : [];

  const formats: EditingState["formats"] = {};
  for (const f of template.formats) {
    let on = false;
    if (s && isCollapsed(s)) on = cursor.includes(f.class);
    else if (s) on = chars.length > 0 && chars.every((c) => c.classes.includes(f.class));
    formats[f.class] = { shown: groupAllowed(te, f.group), on };
  }

  const inLink = caret !== null && s !== null && isCollapsed(s) && linkSpanAt(caret) !== null;
  const rangeLinked = chars.length > 0 && chars.every((c) => c.classes.includes("link"));
  // Typing runs this after every key: the tags are looked up rather than every element of the document.
  const drawing = elementsOfClasses(root, (cls) => cls.draws);
  const alignTargets = queries.alignTargets(session);
  const floatTargets = queries.floatTargets(session);
  const hasTargets = elementQuery(root, "targets", () => Array.from(root.children).some((child) => isReferenceable(child)));
  const hasEntries = bibliographyEntries(root).length > 0;
  const insert: Record<string, boolean> = {};
  for (const cls of insertableKinds()) {
    insert[cls.tag] =
      caret !== null &&
      canInsert(root, caret, cls.tag) &&
      !(cls.insertFrom === "target" && !hasTargets) &&
      !(cls.insertFrom === "entry" && !hasEntries);
  }
  const chain = queries.chain(session);
  const looks = loadedTemplate().styles ?? [];

  return {
    undo: editor.canUndo,
    redo: editor.canRedo,
    formats,
    color: groupAllowed(te, "color"),
    font: groupAllowed(te, "font"),
    link: {
      shown: groupAllowed(te, "link"),
      enabled: s !== null && (!isCollapsed(s) || inLink),
      on: inLink || (rangeLinked && linkAtSelection(session) !== null),
    },
    align: { shown: alignTargets.length > 0, current: alignTargets[0]?.getAttribute("align") ?? "left" },
    float: { shown: floatTargets.length > 0, current: floatTargets[0]?.getAttribute("float") ?? "here" },
    draw: { enabled: drawing.length > 0, on: drawing.length > 0 && drawing.every((el) => el.hasAttribute("collapsed")) },
    look: root.getAttribute("look") ?? looks[0]?.name,
    table: { shown: caret !== null && cellContext(caret.node) !== null, ...queries.table(session) },
    insert,
    chain,
    named: te && classOf(te) && !chain.includes(te) ? te : null,
  };
}
