// The benchmark's page: the browser tests' page (template, one document, the
// text view over it) and what the benchmark times inside the page.
import "../../frontend/tests/browser/harness";
import { manifestOf, loadHtml, readDocumentFile, writeDocumentFile } from "../../frontend/src/files/saved";
import { loadedTemplate } from "../../frontend/src/editor/registry";
import { repairCounts } from "../../frontend/src/editor/repair";

const samples: number[] = [];
let started = 0;

// From the key's first event to the end of the task that handled it, with the layout it left.
window.addEventListener(
  "keydown",
  () => {
    started = performance.now();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      void document.body.offsetHeight;
      samples.push(performance.now() - started);
    };
    channel.port2.postMessage(null);
  },
  true,
);

function timed(run: () => void): number {
  const t0 = performance.now();
  run();
  void document.body.offsetHeight;
  return performance.now() - t0;
}

const bench = {
  /** The key samples so far, emptied. */
  take(): number[] {
    return samples.splice(0);
  },
  repairs(): typeof repairCounts {
    return { ...repairCounts };
  },
  watch(): void {
    const seen: string[] = [];
    (window as unknown as { seen: string[] }).seen = seen;
    new MutationObserver((rs) => {
      for (const r of rs) seen.push(`${r.type} ${(r.target as Element).localName ?? r.target.nodeName} ${r.attributeName ?? ""} +${r.addedNodes.length} -${r.removedNodes.length}`);
    }).observe(window.harness.editor.root, { childList: true, subtree: true, attributes: true, characterData: true });
  },
  count(): number {
    return samples.length;
  },
  /** Opens the HTML as a saved document: written to a file's bytes, read back and loaded. */
  open(html: string): { ms: number; blocks: number } {
    const template = loadedTemplate();
    const bytes = writeDocumentFile(manifestOf(template), html, new Map());
    const editor = window.harness.editor;
    const ms = timed(() => loadHtml(editor, readDocumentFile(bytes, template).html));
    return { ms, blocks: editor.root.children.length };
  },
  /** Pastes plain text at the caret through the text view. */
  paste(text: string): { ms: number; blocks: number } {
    const ms = timed(() => window.harness.view.run({ name: "paste", arg: { text } }));
    return { ms, blocks: window.harness.editor.root.children.length };
  },
};

(window as unknown as { bench: typeof bench }).bench = bench;
