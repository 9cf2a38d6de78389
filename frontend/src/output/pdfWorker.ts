// Where the PDF library's worker lies: a separate asset beside the main script,
// whose name the build fixes.
declare const __TARVEL_PDF_WORKER__: string | undefined;

/** The worker's file name beside the main script, or "" when the build has none. */
export const PDF_WORKER_NAME =
  typeof __TARVEL_PDF_WORKER__ === "string" && /^pdf\.worker\.min-[A-Za-z0-9_-]{8}\.mjs$/.test(__TARVEL_PDF_WORKER__)
    ? __TARVEL_PDF_WORKER__
    : "";

/** The worker's address: beside the script that holds this module. */
export function pdfWorkerAddress(base: string = import.meta.url): string {
  if (!PDF_WORKER_NAME) throw new Error("This page was built without the PDF worker.");
  return new URL(PDF_WORKER_NAME, base).href;
}
