// The debug log: every command of a session with a hash of the document after
// it, so that a session can be replayed; kept in IndexedDB as it grows.
import type { CommandLog, CommandRecord, Session } from "../editor/commands";
import { selectionPath, type SelectionPath } from "../editor/position";
import { loadedTemplate } from "../editor/registry";
import { BUILD_ID } from "../files/saved";
import { bytesToBase64, mediaStore } from "../output/media";

export const LOG_DB = "tarvel";
export const LOG_STORE = "logs";
export const LOG_KEY = "current";

export interface LogStep {
  command: CommandRecord;
  hash: string;
  selection: SelectionPath | null;
  error?: string;
}

export interface LogDocument {
  root: string;
  html: string;
  attributes?: Record<string, string>;
  selection: SelectionPath | null;
  clipboard: { html: string; text: string } | null;
  media: Record<string, string>;
}

export interface LogData {
  format: "tarvel-log";
  formatVersion: 1;
  meta: { tarvelVersion: string; template: string; templateVersion: number; browser: string; date: string };
  document: LogDocument;
  steps: LogStep[];
}

export interface StoredLog {
  data: LogData;
  finished: boolean;
}

/** The 53-bit string hash cyrb53, over UTF-16 code units. */
export function cyrb53(text: string, seed = 0): number {
  let h1 = 0xdeadbeef ^ seed;
  let h2 = 0x41c6ce57 ^ seed;
  for (let i = 0; i < text.length; i++) {
    const ch = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ ch, 2654435761);
    h2 = Math.imul(h2 ^ ch, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507);
  h1 ^= Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507);
  h2 ^= Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return 4294967296 * (2097151 & h2) + (h1 >>> 0);
}

/** The hash of the root's attributes (unescaped, in order) and its inner HTML: 14 lowercase hexadecimal digits. */
export function stateHash(root: Element): string {
  let text = "";
  for (const attribute of Array.from(root.attributes)) text += ` ${attribute.name}="${attribute.value}"`;
  text += root.innerHTML;
  return cyrb53(text, 0).toString(16).padStart(14, "0");
}

const two = (n: number): string => String(n).padStart(2, "0");

/** "session-YYYYMMDD-hhmmss.tarvel-log.json", in local time. */
export function logFileName(date: Date): string {
  const day = `${String(date.getFullYear()).padStart(4, "0")}${two(date.getMonth() + 1)}${two(date.getDate())}`;
  const time = `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
  return `session-${day}-${time}.tarvel-log.json`;
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

const userAgent = (): string => (typeof navigator !== "undefined" && typeof navigator.userAgent === "string" ? navigator.userAgent : "");

function pathOfSelection(session: Session): SelectionPath | null {
  try {
    return selectionPath(session.editor.root, session.editor.selection);
  } catch {
    // A selection outside the document has no path; the debug check reports it.
    return null;
  }
}

/** One log: the document when it started, then one step per command. */
export class SessionLog implements CommandLog {
  onRecord: () => void = () => undefined;
  readonly #session: Session;
  readonly #meta: LogData["meta"];
  readonly #document: LogDocument;
  readonly #steps: LogStep[] = [];

  constructor(session: Session, now: Date = new Date()) {
    this.#session = session;
    const template = loadedTemplate();
    this.#meta = {
      tarvelVersion: BUILD_ID,
      template: template.name,
      templateVersion: template.version,
      browser: userAgent(),
      date: now.toISOString(),
    };
    const root = session.editor.root;
    const document: LogDocument = { root: root.localName, html: root.innerHTML, selection: null, clipboard: null, media: {} };
    if (root.attributes.length > 0) {
      document.attributes = Object.fromEntries(Array.from(root.attributes, (a) => [a.name, a.value]));
    }
    document.selection = pathOfSelection(session);
    document.clipboard = session.clipboard ? { html: session.clipboard.html, text: session.clipboard.text } : null;
    for (const [name, bytes] of mediaStore.usedBy(root)) document.media[name] = bytesToBase64(bytes);
    this.#document = document;
  }

  get length(): number {
    return this.#steps.length;
  }

  record(command: CommandRecord, error?: unknown): void {
    const step: LogStep = {
      command: "arg" in command && command.arg !== undefined ? { name: command.name, arg: command.arg } : { name: command.name },
      hash: stateHash(this.#session.editor.root),
      selection: pathOfSelection(this.#session),
    };
    if (arguments.length > 1) step.error = messageOf(error);
    this.#steps.push(step);
    this.onRecord();
  }

  get data(): LogData {
    return { format: "tarvel-log", formatVersion: 1, meta: this.#meta, document: this.#document, steps: [...this.#steps] };
  }
}

/** The log file's text: JSON without indentation. */
export const logText = (data: LogData): string => JSON.stringify(data);

// The stored log.

function logDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(LOG_DB, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(LOG_STORE)) request.result.createObjectStore(LOG_STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error(`cannot open ${LOG_DB}`));
    request.onblocked = () => reject(new Error(`${LOG_DB} is blocked`));
  });
}

export const hasIndexedDb = (): boolean => {
  try {
    return typeof indexedDB !== "undefined" && indexedDB !== null;
  } catch {
    return false;
  }
};

/** Writes the log under "current"; failures are dropped. */
export async function writeStoredLog(value: StoredLog): Promise<void> {
  if (!hasIndexedDb()) return;
  try {
    const db = await logDb();
    try {
      await new Promise<void>((resolve, reject) => {
        const tx = db.transaction(LOG_STORE, "readwrite");
        tx.objectStore(LOG_STORE).put(value, LOG_KEY);
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error ?? new Error("the log was not stored"));
        tx.onabort = () => reject(tx.error ?? new Error("the log was not stored"));
      });
    } finally {
      db.close();
    }
  } catch {
    // The log is a help for debugging: storing it may fail silently.
  }
}

const isStoredLog = (value: unknown): value is StoredLog => {
  const v = value as StoredLog | null;
  return typeof v === "object" && v !== null && typeof v.finished === "boolean" && typeof v.data === "object" && v.data !== null;
};

/** The stored log, or nothing when there is none or it cannot be read. */
export async function readStoredLog(): Promise<StoredLog | undefined> {
  if (!hasIndexedDb()) return undefined;
  try {
    const db = await logDb();
    try {
      const value = await new Promise<unknown>((resolve, reject) => {
        const request = db.transaction(LOG_STORE, "readonly").objectStore(LOG_STORE).get(LOG_KEY);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error ?? new Error("the log was not read"));
      });
      return isStoredLog(value) ? value : undefined;
    } finally {
      db.close();
    }
  } catch {
    return undefined;
  }
}
