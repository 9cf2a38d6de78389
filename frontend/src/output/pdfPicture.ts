// The first page of a PDF picture, drawn into a PNG. PDF.js is loaded on first
// use through a loader the page installs (its worker is an asset of the page).

/** The little of PDF.js that the drawing needs. */
export interface PdfViewport {
  width: number;
  height: number;
}
export interface PdfPage {
  getViewport(options: { scale: number }): PdfViewport;
  render(options: { canvasContext: CanvasRenderingContext2D; viewport: PdfViewport; canvas?: HTMLCanvasElement }): {
    promise: Promise<unknown>;
  };
}
export interface PdfDocument {
  getPage(number: number): Promise<PdfPage>;
  destroy(): Promise<unknown> | unknown;
}
export interface PdfLibrary {
  getDocument(source: { data: Uint8Array }): { promise: Promise<PdfDocument> };
}

/** A drawn first page: the PNG's bytes, its object URL and its CSS width. */
export interface DrawnPage {
  png: Uint8Array;
  url: string;
  width: string;
}

let loader: (() => Promise<PdfLibrary>) | undefined;
let library: Promise<PdfLibrary> | undefined;

/** Installs how PDF.js is loaded; the first drawing calls it once. */
export function setPdfLibrary(load: (() => Promise<PdfLibrary>) | undefined): void {
  loader = load;
  library = undefined;
}

// One point is 96 ÷ 72 CSS pixels.
const CSS_SCALE = 96 / 72;

function pngOf(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("the page could not be encoded"))), "image/png"),
  );
}

/** Page 1 of the PDF at twice the CSS resolution at least, or nothing on any failure. */
export async function drawPdfFirstPage(bytes: Uint8Array): Promise<DrawnPage | undefined> {
  let pdf: PdfDocument | undefined;
  try {
    if (!loader) return undefined;
    library ??= loader();
    const lib = await library;
    // PDF.js takes its input over: hand it a copy so the stored bytes stay whole.
    pdf = await lib.getDocument({ data: bytes.slice() }).promise;
    const page = await pdf.getPage(1);
    const css = page.getViewport({ scale: CSS_SCALE });
    const ratio = Math.max(2, typeof devicePixelRatio === "number" ? devicePixelRatio : 1);
    const viewport = page.getViewport({ scale: CSS_SCALE * ratio });
    const canvas = document.createElement("canvas");
    canvas.width = Math.floor(viewport.width);
    canvas.height = Math.floor(viewport.height);
    const context = canvas.getContext("2d");
    if (!context) return undefined;
    await page.render({ canvasContext: context, viewport, canvas }).promise;
    const blob = await pngOf(canvas);
    const png = new Uint8Array(await blob.arrayBuffer());
    return { png, url: URL.createObjectURL(blob), width: `${Math.round(css.width)}px` };
  } catch {
    return undefined;
  } finally {
    try {
      await pdf?.destroy();
    } catch {
      // Nothing more to free.
    }
  }
}
