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
    return this.pdfPictures.get(name) ?? this.pdfDrawing.get(name);
  },

  /** Bytes to embed elsewhere: the stored bytes, or for a PDF the PNG of its first page. */
  async pictureBytes(name: string): Promise<Uint8Array | undefined> {
    if (mediaTypeOf(name) === "application/pdf") return this.pdfPictureBytes.get(name);
    return this.images.get(name);
  },
};
