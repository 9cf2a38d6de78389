// The page's file service in each setting (shell, native host, browser), new
// windows and the opening of links.
import { MEDIA_TYPES, base64ToBytes, bytesToBase64, mediaTypeOf } from "../output/media";
import { inNativeHost, inShell, invoke, nativeHost } from "./bridge";

export interface SavedPlace {
  name: string;
  place: string | undefined;
}

export interface FileService {
  open(accept: string): Promise<File | undefined>;
  save(name: string, blob: Blob, place?: string): Promise<SavedPlace | undefined>;
  placeOf(file: File): string | undefined;
}

/** The extensions of an accept list: ".tarvel" gives "tarvel", a media type its extension. */
export function acceptedExtensions(accept: string): string[] {
  const out: string[] = [];
  for (const raw of accept.split(",")) {
    const item = raw.trim();
    if (item.startsWith(".")) {
      if (item.length > 1) out.push(item.slice(1));
    } else if (Object.hasOwn(MEDIA_TYPES, item)) out.push(MEDIA_TYPES[item]);
  }
  return out;
}

/** The last component of a path, with either separator. */
export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot >= 0 ? name.slice(dot + 1) : "";
}

function toBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (Array.isArray(value) && value.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) return Uint8Array.from(value);
  throw new Error("the shell answered the file read with no bytes");
}

async function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Uint8Array(await blob.arrayBuffer());
}

function namedFile(bytes: Uint8Array, name: string): File {
  return new File([bytes as BlobPart], name, { type: mediaTypeOf(name) });
}

export class ShellFiles implements FileService {
  readonly #places = new WeakMap<File, string>();

  async save(name: string, blob: Blob, place?: string): Promise<SavedPlace | undefined> {
    let path = typeof place === "string" ? place : undefined;
    if (path === undefined) {
      const extension = extensionOf(name);
      const filters = extension === "" ? [] : [{ name: extension.toUpperCase(), extensions: [extension] }];
      const picked = await invoke("plugin:dialog|save", { options: { defaultPath: name, filters } });
      if (typeof picked !== "string") return undefined;
      path = picked;
    }
    // The shell writes a temporary file and renames it: the old file survives a failed write.
    await invoke("plugin:fs|write_file", await blobBytes(blob), { headers: { path: encodeURIComponent(path) } });
    return { name: baseName(path), place: path };
  }

  async open(accept: string): Promise<File | undefined> {
    const picked = await invoke("plugin:dialog|open", {
      options: { multiple: false, directory: false, filters: [{ name: "Files", extensions: acceptedExtensions(accept) }] },
    });
    if (typeof picked !== "string") return undefined;
    const bytes = toBytes(await invoke("plugin:fs|read_file", { path: picked }));
    const file = namedFile(bytes, baseName(picked));
    this.#places.set(file, picked);
    return file;
  }

  placeOf(file: File): string | undefined {
    return this.#places.get(file);
  }
}

export class BrowserFiles implements FileService {
  async save(name: string, blob: Blob): Promise<SavedPlace | undefined> {
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 0);
    return { name, place: undefined };
  }

  open(accept: string): Promise<File | undefined> {
    return new Promise((resolve) => {
      const input = document.createElement("input");
      input.type = "file";
      input.accept = accept;
      input.addEventListener("change", () => resolve(input.files?.[0] ?? undefined), { once: true });
      input.addEventListener("cancel", () => resolve(undefined), { once: true });
      input.click();
    });
  }

  placeOf(): string | undefined {
    return undefined;
  }
}

// Native host transport.

interface MessageHandler {
  postMessage(message: unknown): unknown;
}

/** Posts a call to the native host and resolves with its reply. */
export async function callHost(call: string, fields: Record<string, unknown> = {}): Promise<unknown> {
  const host = nativeHost() as MessageHandler | undefined;
  if (!host || typeof host.postMessage !== "function") throw new Error("no native host");
  return await host.postMessage({ ...fields, call });
}

declare global {
  interface Window {
    tarvelMac?: Record<string, (...args: unknown[]) => unknown>;
  }
}

/** Lets the native host call the page through `window.tarvelMac[name]`. */
export function onHostCall(name: string, handler: (...args: unknown[]) => unknown): void {
  window.tarvelMac ??= {};
  window.tarvelMac[name] = handler;
}

export interface HostFileRecord {
  name: string;
  data: string;
  path?: string;
}

const hostPlaces = new WeakMap<File, string>();

function isHostFileRecord(value: unknown): value is HostFileRecord {
  const v = value as HostFileRecord | null;
  return typeof v === "object" && v !== null && typeof v.name === "string" && typeof v.data === "string";
}

/** A file from a host record; its path, when it has one, is remembered as its place. */
export function hostFile(record: HostFileRecord): File {
  const file = namedFile(base64ToBytes(record.data), record.name);
  if (typeof record.path === "string") hostPlaces.set(file, record.path);
  return file;
}

/** The document the native host wants opened, or nothing. */
export async function hostDocument(): Promise<File | undefined> {
  const reply = await callHost("document");
  return isHostFileRecord(reply) ? hostFile(reply) : undefined;
}

export class NativeHostFiles implements FileService {
  async save(name: string, blob: Blob): Promise<SavedPlace | undefined> {
    const reply = await callHost("saveFile", { name, data: bytesToBase64(await blobBytes(blob)) });
    return typeof reply === "string" ? { name: reply, place: undefined } : undefined;
  }

  async open(accept: string): Promise<File | undefined> {
    const reply = await callHost("pickFile", { extensions: acceptedExtensions(accept) });
    return isHostFileRecord(reply) ? hostFile(reply) : undefined;
  }

  placeOf(file: File): string | undefined {
    return hostPlaces.get(file);
  }
}

let service: FileService | undefined;

/** The page's one file service, made on first use for the setting the page runs in. */
export function fileService(): FileService {
  service ??= inNativeHost() ? new NativeHostFiles() : inShell() ? new ShellFiles() : new BrowserFiles();
  return service;
}

/** Opens a window (or, in a browser, a tab) that starts a new document. */
export function openNewDocumentWindow(): void {
  const url = `${location.pathname}?choose&nosplash`;
  if (inShell()) {
    const label = `document-${crypto.randomUUID().toLowerCase()}`;
    invoke("plugin:webview|create_webview_window", {
      options: { url, title: "Tarvel", width: 1280, height: 860, label },
    }).catch(() => undefined);
  } else window.open(url, "_blank");
}

/** Whether a link of the text may be opened: web and mail addresses only. */
export function isOpenableLink(address: string): boolean {
  // eslint-disable-next-line no-control-regex
  const squeezed = address.replace(/[\u0000-\u0020\u007f-\u009f]+/g, "");
  return /^(https?|mailto):/i.test(squeezed);
}

/** Opens a link of the text outside the editor. */
export function openLink(address: string): void {
  if (isOpenableLink(address)) window.open(address, "_blank", "noopener");
}
