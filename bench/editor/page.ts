// The benchmark's page: the browser tests' page (template, one document, the
// text view over it) and what the benchmark times inside the page.
import "../../frontend/tests/browser/harness";
import { manifestOf, loadHtml, readDocumentFile, writeDocumentFile } from "../../frontend/src/files/saved";
import { loadedTemplate } from "../../frontend/src/editor/registry";
import { repairCounts } from "../../frontend/src/editor/repair";
import { clipboardFragment } from "../../frontend/src/editor/clipboard";
import { insertFragment } from "../../frontend/src/editor/insert";

/**
 * Per key: the time until its command was done (the editor, before the view
 * draws), until its events were handled (the view's drawing; the page's
 * selection and the caret's place, which lays the page out, follow in the next
 * task or frame), and until the layout was done.
 */
type Sample = { command: number; handled: number; laid: number };
const samples: Sample[] = [];
let started = 0;
let handled = 0;
let commanded = 0;

// The view handles keys in keydown and typing in beforeinput: window's bubbling listeners run after it.
const done = (): void => void (handled = performance.now());
window.addEventListener("keydown", done);
window.addEventListener("beforeinput", done);
window.addEventListener(
  "keydown",
  () => {
    started = performance.now();
    handled = started;
    commanded = started;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      void document.body.offsetHeight;
      samples.push({ command: commanded - started, handled: handled - started, laid: performance.now() - started });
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
  /** Listens to commands before the view does. */
  watch(): void {
    window.harness.view.session.listeners.unshift(() => void (commanded = performance.now()));
  },
  take(): Sample[] {
    return samples.splice(0);
  },
  repairs(): typeof repairCounts {
    return { ...repairCounts };
  },
  count(): number {
    return samples.length;
  },
  /** Opens the HTML as a saved document: written to a file's bytes (not timed), read back and loaded. */
  open(html: string): { ms: number; blocks: number } {
    const template = loadedTemplate();
    const bytes = writeDocumentFile(manifestOf(template), html, new Map());
    const editor = window.harness.editor;
    const ms = timed(() => loadHtml(editor, readDocumentFile(bytes, template).html));
    return { ms, blocks: editor.root.children.length };
  },
  /** The steps of a paste, each timed: the fragment made and repaired, its insertion and repair, the layout. */
  pasteSteps(text: string): { fragment: number; insertion: number; layout: number } {
    const editor = window.harness.editor;
    window.harness.view.run({ name: "move", arg: "documentEnd" });
    let t0 = performance.now();
    const fragment = clipboardFragment(document, { text }, "w-paragraph");
    const made = performance.now() - t0;
    t0 = performance.now();
    insertFragment(editor, fragment);
    const inserted = performance.now() - t0;
    return { fragment: made, insertion: inserted, layout: timed(() => undefined) };
  },
  /**
   * Pastes plain text at the caret through the text view, into a document
   * repaired once before (not timed) as an opened one is: the page's set-up
   * leaves a document no repair has seen.
   */
  paste(text: string): { ms: number; blocks: number } {
    window.harness.view.run({ name: "move", arg: "documentEnd" });
    const ms = timed(() => window.harness.view.run({ name: "paste", arg: { text } }));
    return { ms, blocks: window.harness.editor.root.children.length };
  },
};

(window as unknown as { bench: typeof bench }).bench = bench;
