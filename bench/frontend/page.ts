// The typing benchmark's page: the browser tests' page (template, one document,
// the text view over it), the page's style sheet, and a toolbar on request.
import "../../frontend/tests/browser/harness";
import "../../frontend/src/ui/styles/main.css";
import type { FileService } from "../../frontend/src/shell/files";
import { Toolbar } from "../../frontend/src/ui/Toolbar";
import { editingState } from "../../frontend/src/editor/state";

/** Per key: the time from its keydown until the page was laid out again. */
const samples: number[] = [];

window.addEventListener(
  "keydown",
  () => {
    const started = performance.now();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      void document.body.offsetHeight;
      samples.push(performance.now() - started);
    };
    channel.port2.postMessage(null);
  },
  true,
);

const noFiles: FileService = {
  open: () => Promise.resolve(undefined),
  save: () => Promise.resolve(undefined),
  placeOf: () => undefined,
};

const bench = {
  /** Puts a toolbar above the text, as the page shell does. */
  attachToolbar(): void {
    const view = window.harness.view;
    const section = document.createElement("section");
    section.className = "editor";
    view.element.before(section);
    const toolbar = new Toolbar(document.createElement("div"), view.session, (c) => view.run(c), () => view.focus(), noFiles, false);
    section.append(toolbar.element, view.element);
    (window as unknown as { benchToolbar?: Toolbar }).benchToolbar = toolbar;
    view.focus();
  },
  /** Milliseconds per call of the toolbar's state and of its update. */
  probe(): Record<string, number> {
    const session = window.harness.view.session;
    const n = 20;
    const time = (f: () => void): number => {
      const t0 = performance.now();
      for (let i = 0; i < n; i++) f();
      return (performance.now() - t0) / n;
    };
    const toolbar = (window as unknown as { benchToolbar?: Toolbar }).benchToolbar;
    return {
      state: time(() => editingState(session)),
      update: toolbar ? time(() => toolbar.update()) : -1,
    };
  },
  count(): number {
    return samples.length;
  },
  take(): number[] {
    return samples.splice(0);
  },
};

(window as unknown as { bench: typeof bench }).bench = bench;
