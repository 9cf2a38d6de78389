// Prints the structure roles pdf.js reads from a PDF, one line per node,
// indented by depth: the reader of the browser's preview must see the same
// tree that poppler does.
//   node struct_roles.mjs FILE.pdf
import { openPdf } from './pdfjs.mjs';

const task = await openPdf(process.argv[2]);
const doc = await task.promise;
const lines = [];
function walk(node, depth) {
  if (!node || !node.role) return;  // marked content leaves carry no role
  lines.push('  '.repeat(depth) + node.role + (node.lang ? ` (${node.lang})` : ''));
  for (const child of node.children ?? []) walk(child, depth + 1);
}
for (let number = 1; number <= doc.numPages; number += 1) {
  const page = await doc.getPage(number);
  const tree = await page.getStructTree();
  lines.push(`page ${number}`);
  for (const child of tree?.children ?? []) walk(child, 1);
}
await task.destroy();
process.stdout.write(lines.join('\n') + '\n');
