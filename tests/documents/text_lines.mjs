// Prints the text pdf.js extracts from a PDF (what search and copy in the
// browser's preview get), one line of the page per line.
//   node text_lines.mjs FILE.pdf
import { openPdf } from './pdfjs.mjs';

const task = await openPdf(process.argv[2]);
const doc = await task.promise;
let text = '';
for (let number = 1; number <= doc.numPages; number += 1) {
  const page = await doc.getPage(number);
  for (const item of (await page.getTextContent()).items) {
    text += item.str ?? '';
    if (item.hasEOL) text += '\n';
  }
  text += '\n';
}
await task.destroy();
process.stdout.write(text);
