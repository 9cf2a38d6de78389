// PDF.js for the page: its display layer is part of the main script, its
// worker an asset beside it.
import { GlobalWorkerOptions, getDocument } from "pdfjs-dist";
import type { PdfLibrary } from "./pdfPicture";
import { pdfWorkerAddress } from "./pdfWorker";

/** Points PDF.js at its worker and hands out the part the page draws with. */
export async function loadPdfLibrary(): Promise<PdfLibrary> {
  GlobalWorkerOptions.workerSrc = pdfWorkerAddress();
  return { getDocument: getDocument as unknown as PdfLibrary["getDocument"] };
}
