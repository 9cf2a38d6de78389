// Media the document refers to by name ("media/<sha256>.<ext>").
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

/** The page's store of media bytes; nothing is ever removed (undo may bring an element back). */
export const mediaStore = {
  images: new Map<string, Uint8Array>(),
  /** Drawings of PDF first pages as PNG bytes, made by the picture drawing. */
  pdfPictureBytes: new Map<string, Uint8Array>(),

  put(name: string, bytes: Uint8Array): void {
    if (!this.images.has(name)) this.images.set(name, bytes);
  },

  get(name: string): Uint8Array | undefined {
    return this.images.get(name);
  },

  /** Bytes to embed elsewhere: the stored bytes, or for a PDF the PNG of its first page. */
  async pictureBytes(name: string): Promise<Uint8Array | undefined> {
    if (mediaTypeOf(name) === "application/pdf") return this.pdfPictureBytes.get(name);
    return this.images.get(name);
  },
};
