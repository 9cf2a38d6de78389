// Copy, cut and paste of document content as fragments: a detached
// `w-fragment` holding a repaired copy, carried on the system clipboard as
// HTML (pictures inline as data URLs) beside a plain-text version.
import { parseSafeHtml } from "../files/safeHtml";
import { MEDIA_TYPES, bytesToBase64, mediaElements, mediaStore } from "../output/media";
import { registerCommand, runCommand, type Session } from "./commands";
import { insertFragment } from "./insert";
import {
  isCollapsed,
  normalizePosition,
  orderedEnds,
  positionAtPath,
  positionPath,
  textElementsInOrder,
} from "./position";
import { classOf } from "./registry";
import { retag, unwrap } from "./repair";
import { EDGE, isDocumentElement, plainText, textElementOf } from "./text";
import { fragmentTransaction, type Editor } from "./transaction";
import { deleteBetween, deleteSelection, typeText } from "./typing";

export interface ClipboardRecord {
  html?: string;
  text?: string;
}

/** Media types a pasted or dropped file may have to become a picture. */
export const PICTURE_TYPES: readonly string[] = Object.keys(MEDIA_TYPES).filter(
  (type) => type.startsWith("image/") || type === "application/pdf",
);

export const isFragmentHtml = (html: string | undefined): boolean => html !== undefined && /<w-fragment[\s>]/.test(html);

function defaultTag(root: Element): string {
  return classOf(root)?.defaultChild ?? "w-paragraph";
}

/** A repaired copy of the selected content, or null without a range. */
export function copyFragment(editor: Editor): Element | null {
  const s = editor.selection;
  if (!s || isCollapsed(s)) return null;
  const [start, end] = orderedEnds(s);
  const root = editor.root;
  let common: Node | null = start.node;
  while (common && !common.contains(end.node)) common = common.parentNode;
  while (common && common !== root && !isDocumentElement(common)) common = common.parentNode;
  if (!common || !root.contains(common)) return null;
  const element = common as Element;
  const copy = element.cloneNode(true) as Element;
  const startInCopy = positionAtPath(copy, positionPath(element, start));
  const endInCopy = positionAtPath(copy, positionPath(element, end));
  const fragment = root.ownerDocument.createElement("w-fragment");
  fragment.append(copy);
  fragmentTransaction(fragment, () => {
    deleteBetween(fragment, endInCopy, null);
    deleteBetween(fragment, null, startInCopy);
    if (element === root) unwrap(copy);
    else if (textElementOf(element) !== null) retag(copy, defaultTag(root));
  });
  return fragment;
}

/** The fragment as clipboard HTML (media inline) and plain text. */
export function clipboardRecord(fragment: Element): { html: string; text: string } {
  const text = textElementsInOrder(fragment).map(plainText).join("\n");
  const copy = fragment.cloneNode(true) as Element;
  const tags = new Set(mediaElements());
  for (const el of Array.from(copy.querySelectorAll("*"))) {
    if (!tags.has(el.localName)) continue;
    const src = el.getAttribute("src");
    const url = src !== null ? mediaStore.dataUrl(src) : undefined;
    if (url !== undefined) el.setAttribute("src", url);
  }
  return { html: copy.outerHTML, text };
}

/** The fragment a clipboard record pastes: our own fragments whole, anything else as lines of text. */
export function clipboardFragment(doc: Document, record: ClipboardRecord, tag: string): Element {
  let fragment: Element;
  if (isFragmentHtml(record.html)) {
    const found = parseSafeHtml(record.html ?? "").querySelector("w-fragment");
    if (found) {
      fragment = doc.adoptNode(found);
      if (typeof customElements !== "undefined") customElements.upgrade(fragment);
      const tags = new Set(mediaElements());
      for (const el of Array.from(fragment.querySelectorAll("*"))) {
        if (!tags.has(el.localName) || !fragment.contains(el)) continue;
        const src = el.getAttribute("src");
        if (src === null || !/^data:/i.test(src)) continue;
        const name = mediaStore.addDataUrl(src);
        if (name !== undefined) el.setAttribute("src", name);
        else el.remove();
      }
    } else fragment = doc.createElement("w-fragment");
  } else {
    const text = record.text ?? htmlText(record.html ?? "");
    fragment = doc.createElement("w-fragment");
    for (const line of text.split(/\r?\n/)) {
      if (line.trim() === "") continue;
      const el = doc.createElement(tag);
      el.textContent = EDGE + line + EDGE;
      fragment.append(el);
    }
  }
  fragmentTransaction(fragment, () => undefined);
  return fragment;
}

// Elements that stand on lines of their own where a browser shows the HTML.
const BLOCK_TAGS = new Set([
  "address", "article", "aside", "blockquote", "caption", "dd", "details", "div", "dl", "dt", "fieldset",
  "figcaption", "figure", "footer", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "main", "nav",
  "ol", "p", "pre", "section", "summary", "table", "tbody", "thead", "tfoot", "tr", "ul",
]);

/**
 * The text of foreign HTML as a browser lays it out: block elements and `br`
 * end lines, the cells of a row are separated by a tab, and white space that
 * only formats the markup is one space (except inside `pre`).
 */
export function htmlText(html: string): string {
  let out = "";
  const walk = (node: Node, pre: boolean): void => {
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === Node.TEXT_NODE) {
        out += pre ? (child as Text).data : (child as Text).data.replace(/[ \t\n\r\f]+/g, " ");
        continue;
      }
      if (child.nodeType !== Node.ELEMENT_NODE) continue;
      const tag = (child as Element).localName;
      if (tag === "br") {
        out += "\n";
        continue;
      }
      const block = BLOCK_TAGS.has(tag);
      if (block) out += "\n";
      if ((tag === "td" || tag === "th") && child.previousSibling) out += "\t";
      walk(child, pre || tag === "pre");
      if (block) out += "\n";
    }
  };
  walk(parseSafeHtml(html), false);
  return out;
}

function plainTextOf(record: ClipboardRecord): string {
  if (isFragmentHtml(record.html)) return "";
  if (record.text !== undefined) return record.text;
  if (record.html !== undefined) return htmlText(record.html);
  return "";
}

export function paste(session: Session, record: ClipboardRecord): void {
  const editor = session.editor;
  const text = plainTextOf(record);
  const s = editor.selection;
  const te = s ? textElementOf(normalizePosition(s.focus).node) : null;
  if (text !== "" && te && classOf(te)?.preserveWhitespace === true) {
    typeText(editor, text.replace(/\r\n?/g, "\n"), session.takePending());
    return;
  }
  insertFragment(editor, clipboardFragment(editor.root.ownerDocument, record, defaultTag(editor.root)));
}

const isRecord = (value: unknown): value is ClipboardRecord =>
  typeof value === "object" &&
  value !== null &&
  ["html", "text"].every((k) => {
    const v = (value as Record<string, unknown>)[k];
    return v === undefined || typeof v === "string";
  });

function copy(session: Session): void {
  const fragment = copyFragment(session.editor);
  if (fragment) session.clipboard = clipboardRecord(fragment);
}

registerCommand("copy", (session) => copy(session));
registerCommand("cut", (session) => {
  copy(session);
  deleteSelection(session.editor);
});
registerCommand("paste", (session, arg) => {
  const record = isRecord(arg) ? arg : session.clipboard;
  if (record) paste(session, record);
});

async function base64Of(file: File): Promise<string> {
  return bytesToBase64(new Uint8Array(await file.arrayBuffer()));
}

/** What a paste event carries. */
export interface PastedData {
  getData(type: string): string;
  files?: FileList | readonly File[];
}

/** A paste event's content: picture files as figures, unless the HTML is a fragment of ours. */
export async function pasteData(session: Session, data: PastedData): Promise<void> {
  const run = (name: string, arg: unknown): void => runCommand(session, { name, arg });
  const html = data.getData("text/html") || undefined;
  const plain = data.getData("text/plain") || undefined;
  const files = pictureFiles(data.files);
  if (files.length > 0 && !(html ?? "").includes("<w-fragment")) {
    for (const file of files) run("insertImage", { type: file.type, data: await base64Of(file) });
  } else if (html !== undefined || plain !== undefined) run("paste", { html, text: plain });
}

const pictureFiles = (list: FileList | readonly File[] | null | undefined): File[] =>
  Array.from(list ?? []).filter((file) => PICTURE_TYPES.includes(file.type));

interface CaretAt {
  offsetNode: Node;
  offset: number;
}

function caretAtPoint(doc: Document, x: number, y: number): { node: Node; offset: number } | null {
  const d = doc as Document & {
    caretPositionFromPoint?: (x: number, y: number) => CaretAt | null;
    caretRangeFromPoint?: (x: number, y: number) => Range | null;
  };
  const position = d.caretPositionFromPoint?.(x, y);
  if (position) return { node: position.offsetNode, offset: position.offset };
  const range = d.caretRangeFromPoint?.(x, y);
  return range ? { node: range.startContainer, offset: range.startOffset } : null;
}

/** Connects the text view's clipboard and drop events to the session's commands. */
export function attachClipboard(text: HTMLElement, session: Session): void {
  const run = (name: string, arg?: unknown): void => runCommand(session, arg === undefined ? { name } : { name, arg });
  const onCopy = (name: "copy" | "cut") => (event: ClipboardEvent) => {
    event.preventDefault();
    run(name);
    const record = session.clipboard;
    if (record && event.clipboardData) {
      event.clipboardData.setData("text/html", record.html ?? "");
      event.clipboardData.setData("text/plain", record.text ?? "");
    }
  };
  text.addEventListener("copy", onCopy("copy"));
  text.addEventListener("cut", onCopy("cut"));
  text.addEventListener("paste", (event: ClipboardEvent) => {
    event.preventDefault();
    if (event.clipboardData) void pasteData(session, event.clipboardData);
  });
  text.addEventListener("dragover", (event: DragEvent) => {
    if (Array.from(event.dataTransfer?.types ?? []).includes("Files")) event.preventDefault();
  });
  text.addEventListener("drop", (event: DragEvent) => {
    event.preventDefault();
    const files = pictureFiles(event.dataTransfer?.files);
    if (files.length === 0) return;
    const root = session.editor.root;
    const at = caretAtPoint(text.ownerDocument, event.clientX, event.clientY);
    if (at && at.node.nodeType === Node.TEXT_NODE && root.contains(at.node)) {
      const path = positionPath(root, { node: at.node as Text, offset: at.offset });
      run("select", { anchor: path, focus: path });
    }
    void (async () => {
      for (const file of files) run("insertImage", { type: file.type, data: await base64Of(file) });
      text.focus();
    })();
  });
}
