// Opens a PDF with the front end's pdf.js (the reader of the browser's
// preview), under Node, for the document checks.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

// Node 20 lacks Promise.withResolvers, which pdf.js expects.
if (!Promise.withResolvers) {
  Promise.withResolvers = function withResolvers() {
    let resolve;
    let reject;
    const promise = new Promise((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  };
}

const here = new URL('.', import.meta.url);
const require = createRequire(new URL('../../frontend/package.json', here));
const pdfjs = await import(
  pathToFileURL(require.resolve('pdfjs-dist/legacy/build/pdf.mjs')).href
);

/** The loading task of the PDF at `file`; its `promise` gives the document. */
export async function openPdf(file) {
  const data = new Uint8Array(await readFile(file));
  return pdfjs.getDocument({ data, isEvalSupported: false, useSystemFonts: false });
}
