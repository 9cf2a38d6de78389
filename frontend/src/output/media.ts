// Media the document refers to by name ("media/<sha256>.<ext>").
import { classOf, templateClasses } from "../editor/registry";
import { drawPdfFirstPage } from "./pdfPicture";
import { sha256Hex } from "./sha256";

export const MEDIA_TYPES: Readonly<Record<string, string>> = {
  "image/png": "png",
  "image/jpeg": "jpg",
  "image/gif": "gif",
  "image/webp": "webp",
  "image/avif": "avif",
  "image/svg+xml": "svg",
  "application/pdf": "pdf",
  "application/x-bibtex": "bib",
};

/** The type whose extension equals the name's text after its last ".". */
export function mediaTypeOf(name: string): string {
  const dot = name.lastIndexOf(".");
  const extension = dot >= 0 ? name.slice(dot + 1).toLowerCase() : "";
  for (const [type, ext] of Object.entries(MEDIA_TYPES)) if (ext === extension && dot >= 0) return type;
  return "application/octet-stream";
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const DIGITS = new Map(Array.from(ALPHABET, (ch, i) => [ch.charCodeAt(0), i]));

/** Standard Base64 with padding, built in slices (a multiple of 3 bytes) so that large files stay cheap. */
export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let start = 0; start < bytes.length; start += 32766) {
    const end = Math.min(start + 32766, bytes.length);
    let part = "";
    for (let i = start; i < end; i += 3) {
      const n = (bytes[i] << 16) | ((i + 1 < end ? bytes[i + 1] : 0) << 8) | (i + 2 < end ? bytes[i + 2] : 0);
      part += ALPHABET[n >> 18] + ALPHABET[(n >> 12) & 63];
      part += i + 1 < end ? ALPHABET[(n >> 6) & 63] : "=";
      part += i + 2 < end ? ALPHABET[n & 63] : "=";
    }
    parts.push(part);
  }
  return parts.join("");
}

/** The bytes of a Base64 text (white space ignored, padding optional); throws on anything else. */
export function base64ToBytes(text: string): Uint8Array {
  const clean = text.replace(/[\t\n\f\r ]+/g, "");
  const body = clean.replace(/={1,2}$/, "");
  if (body.length % 4 === 1 || (clean.length !== body.length && clean.length % 4 !== 0)) throw new Error("not Base64");
  const bytes = new Uint8Array(Math.floor((body.length * 3) / 4));
  let n = 0;
  let bits = 0;
  let out = 0;
  for (let i = 0; i < body.length; i++) {
    const digit = DIGITS.get(body.charCodeAt(i));
    if (digit === undefined) throw new Error("not Base64");
    n = (n << 6) | digit;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes[out++] = (n >> bits) & 0xff;
    }
  }
  return bytes;
}

/** The name of these bytes as media of that type: the same bytes always get the same name. */
export function mediaName(bytes: Uint8Array, type: string): string {
  // Own keys only: "constructor" is no media type.
  const extension = Object.hasOwn(MEDIA_TYPES, type) ? MEDIA_TYPES[type] : undefined;
  if (extension === undefined) throw new Error(`not a file Tarvel accepts: ${type}`);
  return `media/${sha256Hex(bytes)}.${extension}`;
}

/** The tags of the elements that refer to media: their class declares a `src` attribute. */
export function mediaElements(): string[] {
  return templateClasses()
    .filter((cls) => cls.attributes.includes("src"))
    .map((cls) => cls.tag);
}

/** What a media element shows: an object URL, with a CSS width for drawn PDF pages. */
export interface Picture {
  url: string;
  width: string | undefined;
}

/** The page's store of media bytes; nothing is ever removed (undo may bring an element back). */
export const mediaStore = {
  images: new Map<string, Uint8Array>(),
  urls: new Map<string, string>(),
  /** Finished drawings of PDF first pages, and the drawings under way. */
  pdfPictures: new Map<string, Picture | undefined>(),
  pdfDrawing: new Map<string, Promise<Picture | undefined>>(),
  /** Drawings of PDF first pages as PNG bytes, made by the picture drawing. */
  pdfPictureBytes: new Map<string, Uint8Array>(),

  /** Stores the bytes under their media name (once) and returns the name. */
  add(bytes: Uint8Array, type: string): string {
    const name = mediaName(bytes, type);
    this.put(name, bytes);
    return name;
  },

  put(name: string, bytes: Uint8Array): void {
    if (!this.images.has(name)) this.images.set(name, bytes);
  },

  get(name: string): Uint8Array | undefined {
    return this.images.get(name);
  },

  /** An object URL of the bytes, made once per name. */
  url(name: string): string | undefined {
    const known = this.urls.get(name);
    if (known) return known;
    const bytes = this.images.get(name);
    if (!bytes || typeof URL === "undefined" || typeof URL.createObjectURL !== "function") return undefined;
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mediaTypeOf(name) }));
    this.urls.set(name, url);
    return url;
  },

  /** What to show for a media element: a picture, a drawing still under way, or nothing. */
  picture(name: string): Picture | Promise<Picture | undefined> | undefined {
    if (mediaTypeOf(name) !== "application/pdf") {
      const url = this.url(name);
      return url ? { url, width: undefined } : undefined;
    }
    if (this.pdfPictures.has(name)) return this.pdfPictures.get(name);
    const drawing = this.pdfDrawing.get(name);
    if (drawing) return drawing;
    const bytes = this.images.get(name);
    if (!bytes) return undefined;
    // Every caller until the drawing ends gets the same promise; its outcome is kept.
    const pending = drawPdfFirstPage(bytes).then((drawn) => {
      const picture = drawn ? { url: drawn.url, width: drawn.width } : undefined;
      if (drawn) this.pdfPictureBytes.set(name, drawn.png);
      this.pdfPictures.set(name, picture);
      this.pdfDrawing.delete(name);
      return picture;
    });
    this.pdfDrawing.set(name, pending);
    return pending;
  },

  /** "data:<type>;base64,<Base64>" of the stored bytes. */
  dataUrl(name: string): string | undefined {
    const bytes = this.images.get(name);
    return bytes ? `data:${mediaTypeOf(name)};base64,${bytesToBase64(bytes)}` : undefined;
  },

  /** Stores the bytes of a Base64 data URL of an accepted type; anything else gives nothing. */
  addDataUrl(url: string): string | undefined {
    const match = /^data:([^;,]+);base64,([\s\S]*)$/.exec(url);
    if (!match || !Object.hasOwn(MEDIA_TYPES, match[1])) return undefined;
    try {
      return this.add(base64ToBytes(match[2].replace(/\s+/g, "")), match[1]);
    } catch {
      return undefined;
    }
  },

  /** The media of a document in document order: the files of its compile requests. */
  usedBy(root: Element): Map<string, Uint8Array> {
    const used = new Map<string, Uint8Array>();
    const tags = new Set(mediaElements());
    const elements = [root, ...Array.from(root.querySelectorAll("*"))];
    for (const el of elements) {
      if (!classOf(el) || !tags.has(el.localName)) continue;
      const name = el.getAttribute("src");
      const bytes = name !== null ? this.images.get(name) : undefined;
      if (name !== null && bytes && !used.has(name)) used.set(name, bytes);
    }
    return used;
  },

  /** Bytes to embed elsewhere: the stored bytes, or for a PDF the PNG of its first page. */
  async pictureBytes(name: string): Promise<Uint8Array | undefined> {
    if (mediaTypeOf(name) === "application/pdf") {
      if (!this.pdfPictures.has(name)) await this.picture(name);
      return this.pdfPictureBytes.get(name);
    }
    return this.images.get(name);
  },
};
