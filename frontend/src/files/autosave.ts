// Per-window autosave and the handoff of a picked file to the next page of the
// same window. Storage that cannot be used leaves no trace and reports nothing.
import type { SelectionPath } from "../editor/position";

export const AUTOSAVE_DB = "tarvel-autosave";
export const HANDOFF_DB = "tarvel-handoff";
export const TAB_KEY = "tarvel.tab";
export const HANDOFF_KEY = "tarvel.handoff";
/** Seven days. */
export const AUTOSAVE_LIFETIME = 604_800_000;

export interface AutosaveRecord {
  bytes: Uint8Array;
  name: string;
  changed: boolean;
  selection: SelectionPath | null;
  time?: number;
}

/** The window's identity; a page opened to choose a new document takes a fresh one. */
export function tabId(choose: boolean): string | undefined {
  try {
    const known = sessionStorage.getItem(TAB_KEY);
    if (known && !choose) return known;
    const id = crypto.randomUUID();
    sessionStorage.setItem(TAB_KEY, id);
    return id;
  } catch {
    return undefined;
  }
}

function openDb(name: string, store: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(name, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(store)) request.result.createObjectStore(store);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error(`cannot open ${name}`));
    request.onblocked = () => reject(new Error(`${name} is blocked`));
  });
}

function done(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error("storage transaction failed"));
    tx.onabort = () => reject(tx.error ?? new Error("storage transaction aborted"));
  });
}

async function withStore<T>(
  name: string,
  store: string,
  body: (objects: IDBObjectStore) => () => T,
): Promise<T> {
  const db = await openDb(name, store);
  try {
    const tx = db.transaction(store, "readwrite");
    const result = body(tx.objectStore(store));
    await done(tx);
    return result();
  } finally {
    db.close();
  }
}

export async function putAutosave(id: string, record: Omit<AutosaveRecord, "time">): Promise<void> {
  try {
    await withStore(AUTOSAVE_DB, "documents", (objects) => {
      objects.put({ ...record, time: Date.now() }, id);
      return () => undefined;
    });
  } catch {
    // Autosave is a convenience: a full or missing store just keeps nothing.
  }
}

const isRecordValue = (value: unknown): value is AutosaveRecord => {
  const v = value as AutosaveRecord | null;
  return typeof v === "object" && v !== null && v.bytes instanceof Uint8Array && typeof v.name === "string";
};

/** The window's record, if any; expired records of every window go in the same transaction. */
export async function takeAutosave(id: string): Promise<AutosaveRecord | undefined> {
  try {
    const now = Date.now();
    return await withStore(AUTOSAVE_DB, "documents", (objects) => {
      let found: AutosaveRecord | undefined;
      const cursor = objects.openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) return;
        const value = c.value as Partial<AutosaveRecord> | null;
        if (c.key === id) {
          if (isRecordValue(value)) found = value;
        } else {
          const time = typeof value?.time === "number" ? value.time : -Infinity;
          if (now - time > AUTOSAVE_LIFETIME) c.delete();
        }
        c.continue();
      };
      return () => found;
    });
  } catch {
    return undefined;
  }
}

/** Keeps a file for the next page of this window. Failures reach the caller. */
export async function handOff(file: File): Promise<void> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  await withStore(HANDOFF_DB, "files", (objects) => {
    objects.put({ name: file.name, bytes }, "next");
    return () => undefined;
  });
  sessionStorage.setItem(HANDOFF_KEY, "1");
}

/** The file handed to this window's page, once. */
export async function takeHandoff(): Promise<File | undefined> {
  try {
    if (sessionStorage.getItem(HANDOFF_KEY) === null) return undefined;
    sessionStorage.removeItem(HANDOFF_KEY);
    const record = await withStore(HANDOFF_DB, "files", (objects) => {
      let value: unknown;
      const get = objects.get("next");
      get.onsuccess = () => {
        value = get.result;
        objects.delete("next");
      };
      return () => value;
    });
    const r = record as { name?: unknown; bytes?: unknown } | undefined;
    if (!r || typeof r.name !== "string" || !(r.bytes instanceof Uint8Array)) return undefined;
    return new File([r.bytes as BlobPart], r.name);
  } catch {
    return undefined;
  }
}

// Windows that live hold a lock named after their identity: a record whose lock nobody holds
// belongs to a window that is gone (closed, or ended with the program).
const WINDOW_LOCK = "tarvel.window.";

interface LockManagerLike {
  request(name: string, callback: () => Promise<void>): Promise<unknown>;
  query(): Promise<{ held?: { name?: string }[] }>;
}

const lockManager = (): LockManagerLike | undefined => {
  try {
    return (navigator as unknown as { locks?: LockManagerLike }).locks;
  } catch {
    return undefined;
  }
};

/** Holds this window's lock for the life of the page. */
export function holdWindow(id: string): void {
  try {
    void lockManager()?.request(WINDOW_LOCK + id, () => new Promise<void>(() => undefined)).catch(() => undefined);
  } catch {
    // Without locks, the records of live windows may be offered too: recovering one only copies it.
  }
}

/** An autosave of a window that is gone and left unsaved changes. */
export interface OrphanAutosave {
  id: string;
  record: AutosaveRecord;
}

/**
 * The records of other windows that are gone, that hold unsaved changes and that have not
 * expired, the latest first. Every failure gives none.
 */
export async function orphanAutosaves(ownId: string | undefined): Promise<OrphanAutosave[]> {
  try {
    let held = new Set<string>();
    const locks = lockManager();
    if (locks) {
      const state = await locks.query();
      held = new Set((state.held ?? []).map((lock) => lock.name ?? ""));
    }
    const now = Date.now();
    const found = await withStore(AUTOSAVE_DB, "documents", (objects) => {
      const out: OrphanAutosave[] = [];
      const cursor = objects.openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) return;
        const value = c.value as unknown;
        const id = String(c.key);
        if (id !== ownId && isRecordValue(value) && value.changed === true && typeof value.time === "number" && now - value.time <= AUTOSAVE_LIFETIME) {
          out.push({ id, record: value });
        }
        c.continue();
      };
      return () => out;
    });
    return found.filter((orphan) => !held.has(WINDOW_LOCK + orphan.id)).sort((a, b) => (b.record.time ?? 0) - (a.record.time ?? 0));
  } catch {
    return [];
  }
}

/** Deletes a window's record (once recovered elsewhere). Failures are swallowed. */
export async function dropAutosave(id: string): Promise<void> {
  try {
    await withStore(AUTOSAVE_DB, "documents", (objects) => {
      objects.delete(id);
      return () => undefined;
    });
  } catch {
    // The record then expires in its time.
  }
}
