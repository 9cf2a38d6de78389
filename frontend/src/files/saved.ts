// The saved form of a document: a zip of the manifest, the document HTML and
// the media it uses, and its reading with checks and the migration of
// documents written by former templates.
import { strFromU8, strToU8, unzipSync, zipSync, type Zippable } from "fflate";
import { MEDIA_TYPES } from "../output/media";
import type { TemplateRecord } from "../editor/template";
import { activeTemplate } from "../editor/registry";
import { firstStopIn, lastStop, type Selection } from "../editor/position";
import { repair } from "../editor/repair";
import { textElementOf } from "../editor/text";
import type { Editor } from "../editor/transaction";
import { parseSafeHtml } from "./safeHtml";

export { parseSafeHtml } from "./safeHtml";
export { uncover } from "./migrations";

declare const __TARVEL_BUILD__: string | undefined;

/** Seven hexadecimal digits naming the build; the bundler may define it. */
export const BUILD_ID: string =
  typeof __TARVEL_BUILD__ === "string" && /^[0-9a-f]{7}$/.test(__TARVEL_BUILD__) ? __TARVEL_BUILD__ : "0000000";

export const FORMAT_VERSION = 1;

export interface Manifest {
  format: string;
  formatVersion?: number;
  template: string;
  templateVersion?: number;
  tarvelVersion?: string;
}

export interface DocumentFile {
  manifest: Manifest;
  html: string;
  media: Map<string, Uint8Array>;
}

/** A failure to read a document file; its message is meant for the user. */
export class DocumentFormatError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "DocumentFormatError";
  }
}

const MEDIA_EXTENSIONS = new Set(Object.values(MEDIA_TYPES));

/**
 * Whether an entry name is one the media store can hold. Names come from the
 * file and later become zip entries and compile-request names, so anything
 * else ("media/../x") is refused outright.
 */
export function isMediaName(name: string): boolean {
  const match = /^media\/[0-9a-f]{64}\.([a-z]+)$/.exec(name);
  return match !== null && MEDIA_EXTENSIONS.has(match[1]);
}

export function manifestOf(template: Pick<TemplateRecord, "name" | "version">): Manifest {
  return {
    format: "tarvel",
    formatVersion: FORMAT_VERSION,
    template: template.name,
    templateVersion: template.version,
    tarvelVersion: BUILD_ID,
  };
}

export function documentHtml(root: Element): string {
  return root.outerHTML;
}

/** The archive: manifest, document, then the media in the order the document first uses them. */
export function writeDocumentFile(manifest: Manifest, html: string, media: ReadonlyMap<string, Uint8Array>): Uint8Array {
  const entries: Zippable = {
    "manifest.json": strToU8(JSON.stringify(manifest, null, 2) + "\n"),
    "document.html": strToU8(html),
  };
  for (const [name, bytes] of media) {
    if (!isMediaName(name)) throw new Error(`not a media name: ${name}`);
    entries[name] = bytes;
  }
  return zipSync(entries, { level: 6 });
}

function unzip(bytes: Uint8Array): Record<string, Uint8Array> | undefined {
  try {
    return unzipSync(bytes);
  } catch {
    return undefined;
  }
}

function parseManifest(bytes: Uint8Array): unknown {
  return JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The template a saved document names, or undefined for anything that is not one. */
export function peekTemplate(bytes: Uint8Array): string | undefined {
  try {
    const files = unzip(bytes);
    const entry = files?.["manifest.json"];
    if (!entry) return undefined;
    const manifest = parseManifest(entry);
    return isRecord(manifest) && manifest.format === "tarvel" && typeof manifest.template === "string"
      ? manifest.template
      : undefined;
  } catch {
    return undefined;
  }
}

const shown = (value: unknown): string => (typeof value === "string" ? value : (JSON.stringify(value) ?? String(value)));

export function readDocumentFile(bytes: Uint8Array, template: TemplateRecord): DocumentFile {
  const files = unzip(bytes);
  if (!files) throw new DocumentFormatError("The file is not a Tarvel document.");
  const manifestBytes = Object.hasOwn(files, "manifest.json") ? files["manifest.json"] : undefined;
  const htmlBytes = Object.hasOwn(files, "document.html") ? files["document.html"] : undefined;
  if (!manifestBytes || !htmlBytes) {
    throw new DocumentFormatError("The file is not a Tarvel document: it lacks the manifest or the document.");
  }
  let manifest: unknown;
  try {
    manifest = parseManifest(manifestBytes);
  } catch {
    throw new DocumentFormatError("The manifest of the document cannot be read.");
  }
  if (!isRecord(manifest) || manifest.format !== "tarvel") throw new DocumentFormatError("The file is not a Tarvel document.");
  const formatVersion = manifest.formatVersion;
  if (formatVersion !== undefined && !(typeof formatVersion === "number" && formatVersion <= FORMAT_VERSION)) {
    throw new DocumentFormatError(
      `The document uses version ${shown(formatVersion)} of the Tarvel format; this version of Tarvel opens up to ${FORMAT_VERSION}.`,
    );
  }
  const name = manifest.template;
  const formerly = template.formerly ?? {};
  const former = typeof name === "string" && name !== template.name && Object.hasOwn(formerly, name);
  if (name !== template.name && !former) {
    throw new DocumentFormatError(
      `The document uses the template "${shown(name)}", not the one this page has loaded ("${template.name}").`,
    );
  }
  const templateVersion = manifest.templateVersion;
  if (templateVersion !== undefined && !(typeof templateVersion === "number" && templateVersion <= template.version)) {
    throw new DocumentFormatError(
      `The document uses version ${shown(templateVersion)} of the template "${shown(name)}"; the installed one is ${template.version}.`,
    );
  }
  const media = new Map<string, Uint8Array>();
  for (const [entry, data] of Object.entries(files)) {
    if (entry.startsWith("media/") && !entry.endsWith("/") && isMediaName(entry)) media.set(entry, data);
  }
  const text = strFromU8(htmlBytes);
  const html = former ? migrateHtml(text, name as string, template) : text;
  return { manifest: manifest as unknown as Manifest, html, media };
}

/** Rewrites a document of a former template as one of the loaded template. */
export function migrateHtml(html: string, former: string, template: TemplateRecord): string {
  const look = template.formerly?.[former];
  const firstLook = template.styles?.[0]?.name;
  const parsed = parseSafeHtml(html);
  const only = parsed.children.length === 1 ? parsed.children[0] : null;
  let root: Element;
  if (only && only.localName === "w-body") root = only;
  else {
    root = parsed.ownerDocument.createElement("w-body");
    root.append(...Array.from(parsed.childNodes));
  }
  if (look !== undefined && look !== firstLook) root.setAttribute("look", look);
  const migration = template.migrations && Object.hasOwn(template.migrations, former) ? template.migrations[former] : undefined;
  migration?.(root);
  return root.outerHTML;
}

export type CursorMode = "start" | "first";

/** The outermost text element holding the node (a footnote's text lies inside its paragraph's). */
function outermostTextElement(node: Node): Element | null {
  let found: Element | null = null;
  for (let te = textElementOf(node); te; te = textElementOf(te)) found = te;
  return found;
}

function initialSelection(root: Element, mode: CursorMode): Selection | null {
  const first = firstStopIn(root);
  if (!first) return null;
  if (mode === "start") return { anchor: first.pos, focus: first.pos };
  const te = outermostTextElement(first.pos.node);
  const last = te ? lastStop(te) : null;
  return { anchor: first.pos, focus: last ? last.pos : first.pos };
}

/** Replaces the document by the HTML in one transaction, repaired; the undo history starts afresh. */
export function loadHtml(editor: Editor, html: string, mode: CursorMode = "start"): void {
  const parsed = parseSafeHtml(html);
  const only = parsed.children.length === 1 ? parsed.children[0] : null;
  const source: Element = only && only.localName === "w-body" ? only : parsed;
  const isBody = source !== parsed;
  const root = editor.root;
  editor.transaction(() => {
    for (const attr of Array.from(root.attributes)) {
      if (attr.name === "look" && !isBody) continue;
      editor.setAttribute(root, attr.name, null);
    }
    if (isBody) for (const attr of Array.from(source.attributes)) editor.setAttribute(root, attr.name, attr.value);
    for (const child of Array.from(root.childNodes)) editor.removeNode(child);
    for (const child of Array.from(source.childNodes)) {
      editor.insertNode(root.ownerDocument.adoptNode(child), root, null);
    }
    editor.selection = initialSelection(root, mode);
    repair(editor, root, activeTemplate());
    editor.selection = initialSelection(root, mode);
  });
  editor.clearHistory();
}
