// The Word import benchmark's page: the document template and one document
// with the text view over it, as the page shell has them, and the steps of
// opening a Word file timed one by one.
// The page itself lies outside the front end, so its packages are named by path.
import { unzipSync } from "../../frontend/node_modules/fflate/esm/browser.js";
import { loadDocumentTemplate } from "../../frontend/src/templates/document/index";
import { Session } from "../../frontend/src/editor/commands";
import { setLookRoot } from "../../frontend/src/editor/registry";
import { Editor } from "../../frontend/src/editor/transaction";
import { loadHtml } from "../../frontend/src/files/saved";
import { importHtml } from "../../frontend/src/import/builder";
import { WordReader } from "../../frontend/src/import/word";
import { TextView } from "../../frontend/src/view/textView";

loadDocumentTemplate();
const root = document.createElement("w-body");
const editor = new Editor(root);
const view = new TextView(new Session(editor), false);
document.body.append(view.element);
setLookRoot(root);

const bench = {
  /** Milliseconds of each step of opening the package (given in Base64), and the blocks it gave. */
  open(base64: string): Record<string, number> {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const t0 = performance.now();
    const entries = new Map(Object.entries(unzipSync(bytes)));
    const t1 = performance.now();
    const records = new WordReader(entries).read();
    const t2 = performance.now();
    const html = importHtml(records);
    const t3 = performance.now();
    loadHtml(editor, html);
    const t4 = performance.now();
    void document.body.offsetHeight;
    const t5 = performance.now();
    return { unzip: t1 - t0, read: t2 - t1, build: t3 - t2, load: t4 - t3, layout: t5 - t4, total: t5 - t0, blocks: root.children.length };
  },
};

(window as unknown as { bench: typeof bench }).bench = bench;
