// Inserting new elements and fragments at the caret. Everything that adds
// structure ends in `insertFragment`; join marks let the repair merge the
// edges of inserted text with the halves of the element it split.
import { bibliographyEntries } from "../bib/citations";
import { MEDIA_TYPES, base64ToBytes, mediaName, mediaStore, mediaTypeOf } from "../output/media";
import { gridRows, isGrid, rowCells } from "./grid";
import { isReferenceable, newIdentifier } from "./ids";
import {
  isCollapsed,
  lastStopIn,
  firstStop,
  firstStopIn,
  normalizePosition,
  orderedEnds,
  positionAfter,
  positionAtPath,
  positionPath,
  textElementsInOrder,
  type Position,
} from "./position";
import { activeTemplate, classFor, classOf, templateClasses } from "./registry";
import {
  currentContext,
  insert,
  makeText,
  noteRepairedInsert,
  setAttribute,
  shiftHeadings,
  split,
  takeCleanFragment,
} from "./repair";
import {
  EDGE,
  accepts,
  contentNodes,
  isDocumentElement,
  isElementNode,
  isSpan,
  isTextElement,
  isTextNode,
  textElementOf,
} from "./text";
import { commandTransaction, fragmentTransaction, type Editor } from "./transaction";
import { newElement } from "./newElement";
import { deleteBetween, deleteSelection, newJoinToken } from "./typing";

export interface GridSize {
  rows: number;
  columns: number;
}

/** Whether an element of the tag may go in at the position: some ancestor takes it or its container. */
export function canInsert(root: Element, pos: Position, tag: string): boolean {
  const cls = classFor(tag);
  if (!cls) return false;
  const container = cls.defaultContainer;
  for (let el = textElementOf(pos.node); el; el = el === root ? null : el.parentElement) {
    if (!root.contains(el)) return false;
    if (accepts(el, tag) || (container !== null && accepts(el, container))) return true;
    if (!(classOf(el)?.acceptsBlocks ?? true)) return false;
  }
  return false;
}

/** The rows and cells of a new grid. */
function fillGrid(grid: Element, size: GridSize): void {
  const doc = grid.ownerDocument;
  const rowTag = classOf(grid)?.defaultChild;
  if (!rowTag) return;
  const cellTag = classFor(rowTag)?.defaultChild;
  // A rule under the first row, when the grid has cell lines.
  const lineBelow = classOf(grid)?.grid?.lineBelow;
  for (let r = 0; r < size.rows; r++) {
    const row = newElement(doc, rowTag);
    if (!row) return;
    for (let c = 0; c < size.columns && cellTag; c++) {
      const cell = newElement(doc, cellTag);
      if (cell && r === 0 && lineBelow) cell.setAttribute(lineBelow, "");
      if (cell) row.appendChild(cell);
    }
    grid.appendChild(row);
  }
}

/** A detached copy of the text element holding the whole selection, cut to the selected content. */
function selectedCopy(editor: Editor): Element | null {
  const s = editor.selection;
  if (!s) return null;
  const [start, end] = orderedEnds(s);
  const te = textElementOf(start.node);
  if (!te || textElementOf(end.node) !== te) return null;
  const copy = te.cloneNode(true) as Element;
  const frame = te.ownerDocument.createElement("w-fragment");
  frame.appendChild(copy);
  const at = (p: Position): Position => positionAtPath(copy, positionPath(te, p));
  const startCopy = at(start);
  const endCopy = at(end);
  fragmentTransaction(
    frame,
    () => {
      deleteBetween(frame, endCopy, null);
      deleteBetween(frame, null, startCopy);
    },
    false,
  );
  return copy;
}

function wrapsSelection(el: Element, copy: Element): boolean {
  for (const node of Array.from(copy.querySelectorAll("*"))) {
    if (isSpan(node)) continue;
    if (!accepts(el, node.localName)) return false;
  }
  return true;
}

/** Inserts a new element of the tag at the caret, in one undo step. */
export function insertAtCaret(
  editor: Editor,
  tag: string,
  given: readonly Element[] = [],
  size: GridSize = { rows: 2, columns: 2 },
  attributes: Readonly<Record<string, string>> = {},
): void {
  const s = editor.selection;
  if (!s || !canInsert(editor.root, normalizePosition(s.focus), tag)) return;
  const cls = classFor(tag);
  const el = newElement(editor.root.ownerDocument, tag, given);
  if (!cls || !el) return;
  for (const [name, value] of Object.entries(attributes)) el.setAttribute(name, value);
  if (cls.insertWraps && !isCollapsed(s)) {
    const copy = selectedCopy(editor);
    if (!copy || !isTextElement(copy) || !wrapsSelection(el, copy)) return;
    for (const node of contentNodes(el)) el.removeChild(node);
    for (const node of Array.from(copy.childNodes)) el.appendChild(node);
  }
  if (cls.grid) fillGrid(el, size);
  const fragment = editor.root.ownerDocument.createElement("w-fragment");
  fragment.appendChild(el);
  commandTransaction(editor, () => {
    insertFragment(editor, fragment, false);
    let target: Position | null = null;
    if (isGrid(el)) {
      const cell = gridRows(el).map((row) => rowCells(row)[0]).find((c) => c !== undefined);
      target = cell ? (firstStopIn(cell)?.pos ?? null) : null;
    } else if (cls.insertCursor === "first") {
      target = firstStop(el)?.pos ?? textElementsInOrder(el).map((t) => firstStop(t)?.pos).find((p) => p) ?? null;
    }
    if (target && editor.root.contains(el)) editor.selection = { anchor: target, focus: target };
  });
}

/** The level of the heading that governs the position, 0 when none. */
function governingLevel(root: Element, node: Node): number {
  let top: Element | null = null;
  for (const child of Array.from(root.children)) if (child.contains(node)) top = child;
  for (let el = top; el; el = el.previousElementSibling) {
    const level = classOf(el)?.level ?? null;
    if (level !== null) return level;
  }
  return 0;
}

/** Inserts the nodes at the position and answers where the caret goes after them. */
function insertNodesAt(root: Element, pos: Position, nodes: readonly Node[]): Position | null {
  if (nodes.length === 0) return null;
  const node = pos.node;
  let parent = node.parentNode as Node;
  let before: Node | null;
  if (pos.offset === 0) before = node;
  else if (pos.offset >= node.length) before = node.nextSibling;
  else before = currentContext().edit.splitText(node, pos.offset);
  parent = before?.parentNode ?? parent;
  for (const n of nodes) insert(n, parent, before);
  const last = nodes[nodes.length - 1];
  if (isTextNode(last)) return { node: last, offset: last.length };
  if (isElementNode(last)) return lastStopIn(last)?.pos ?? positionAfter(root, last);
  return null;
}

function firstTextNode(el: Element): Text | null {
  return el.ownerDocument.createTreeWalker(el, NodeFilter.SHOW_TEXT).nextNode() as Text | null;
}

/** Places a detached fragment at the caret: inline, as text only, or as blocks splitting the text element. */
export function insertFragment(editor: Editor, fragment: Element, joinAtStart = true): void {
  commandTransaction(editor, () => {
    deleteSelection(editor);
    const s = editor.selection;
    if (!s) return;
    const p = normalizePosition(s.anchor);
    const t = textElementOf(p.node);
    const tcls = classOf(t);
    if (!t || !tcls) return;
    const root = editor.root;

    const headings = Array.from(fragment.children).filter((c) => (classOf(c)?.level ?? null) !== null);
    if (headings.length > 0) {
      const deepest = Math.max(0, ...templateClasses().map((c) => c.level ?? 0));
      const want = Math.min(governingLevel(root, p.node) + 1, deepest);
      const d = want - (classOf(headings[0])?.level ?? want);
      const fallback = classOf(root)?.defaultChild ?? "w-paragraph";
      if (d !== 0) fragmentTransaction(fragment, () => shiftHeadings(headings, d, fallback), false);
    }

    const nodes = Array.from(fragment.childNodes);
    // A fragment as its repair left it: the repair after insertion looks only where its blocks meet the document.
    const template = activeTemplate();
    if (takeCleanFragment(fragment, template)) {
      for (const n of nodes) if (isDocumentElement(n)) noteRepairedInsert(root, n, template);
    }
    let caret: Position | null;
    if (nodes.every((n) => isElementNode(n) && accepts(t, n.localName))) {
      caret = insertNodesAt(root, p, nodes);
    } else if ((joinAtStart && nodes.length === 1 && isTextElement(nodes[0])) || !tcls.acceptsBlocks) {
      const separator = tcls.preserveWhitespace ? "\n" : " ";
      const pieces: Node[] = [];
      textElementsInOrder(fragment).forEach((te, i) => {
        if (i > 0) pieces.push(makeText(separator));
        for (const node of contentNodes(te)) {
          // Edge characters frame elements, not text moved elsewhere.
          if (isTextNode(node)) {
            const data = node.data.split(EDGE).join("");
            if (data !== "") pieces.push(makeText(data));
          } else pieces.push(node);
        }
      });
      caret = insertNodesAt(root, p, pieces);
    } else {
      const texts = textElementsInOrder(fragment);
      const u = texts[0];
      const d = texts[texts.length - 1];
      const second = split(t, p);
      for (const n of nodes) insert(n, second.parentNode as Node, second);
      if (u && d) {
        if (joinAtStart) {
          const token = newJoinToken(root);
          setAttribute(t, "w-join", token);
          setAttribute(u, "w-join", token);
        }
        const token = newJoinToken(root);
        setAttribute(second, "w-join", token);
        const own = (d.getAttribute("w-join") ?? "").split(/\s+/).filter((x) => x !== "");
        setAttribute(d, "w-join", [...own, token].join(" "));
        caret = lastStopIn(d)?.pos ?? null;
      } else {
        const first = firstTextNode(second);
        caret = first ? { node: first, offset: Math.min(1, first.length) } : null;
      }
    }
    if (caret) editor.selection = { anchor: caret, focus: caret };
  });
}

/** Adds the bytes to the media store under their type and answers the content name. */
export function storeMedia(type: string, bytes: Uint8Array): string {
  const name = mediaName(bytes, type);
  mediaStore.put(name, bytes);
  return name;
}

export function decodeBase64(data: string): Uint8Array {
  return base64ToBytes(data);
}

export function insertImage(editor: Editor, type: string, data: string): void {
  const name = storeMedia(type, decodeBase64(data));
  const image = editor.root.ownerDocument.createElement("w-image");
  image.setAttribute("src", name);
  insertAtCaret(editor, "w-figure", [image]);
}

/** Inserts an element made from a file; a unique one already present gets the new file instead. */
export function insertFile(editor: Editor, tag: string, fileName: string, data: string): void {
  const cls = classFor(tag);
  if (!cls || cls.insertFrom !== "file") return;
  const type = mediaTypeOf(fileName);
  if (!Object.hasOwn(MEDIA_TYPES, type)) return;
  const name = storeMedia(type, decodeBase64(data));
  const existing = cls.unique ? editor.root.querySelector(tag) : null;
  if (existing) {
    if (classOf(existing)?.attributes.includes("src")) {
      commandTransaction(editor, () => setAttribute(existing, "src", name));
    }
    return;
  }
  insertAtCaret(editor, tag, [], undefined, { src: name });
}

export function insertCitation(editor: Editor, key: string): void {
  const cls = templateClasses().find((c) => c.cites !== null && c.insertable);
  if (!cls?.cites) return;
  if (!bibliographyEntries(editor.root).some((entry) => entry.key === key)) return;
  insertAtCaret(editor, cls.tag, [], undefined, { [cls.cites]: key });
}

const FORMS = ["full", "number", "title", "page"];

export function insertReference(editor: Editor, target: Element, form: unknown): void {
  const cls = templateClasses().find((c) => c.pointsTo !== null && c.insertable);
  if (!cls?.pointsTo || !isReferenceable(target)) return;
  const attribute = cls.pointsTo;
  commandTransaction(editor, () => {
    let id = target.getAttribute("w-id");
    if (!id) {
      id = newIdentifier(editor.root);
      setAttribute(target, "w-id", id);
    }
    const ref = editor.root.ownerDocument.createElement(cls.tag);
    ref.setAttribute(attribute, id);
    ref.setAttribute("form", typeof form === "string" && FORMS.includes(form) ? form : "full");
    const fragment = editor.root.ownerDocument.createElement("w-fragment");
    fragment.appendChild(ref);
    insertFragment(editor, fragment, true);
  });
}
