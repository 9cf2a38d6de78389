// The page the browser tests drive: the document template, one document root
// and the text view and text panel over it, with the commands they run recorded.
import { loadDocumentTemplate } from "../../src/templates/document/index";
import "../../src/editor/formatsCommands";
import { Session, type CommandRecord } from "../../src/editor/commands";
import { classFor, setLookRoot } from "../../src/editor/registry";
import { firstStopIn, positionPath, type Position } from "../../src/editor/position";
import { shownWithMarks } from "../unit/commandHelpers";
import { Editor } from "../../src/editor/transaction";
import { TextView } from "../../src/view/textView";
import { TextPanel } from "../../src/view/textPanel";
import { loadPdfLibrary } from "../../src/output/pdfLibrary";
import { drawPdfFirstPage, setPdfLibrary } from "../../src/output/pdfPicture";

export interface Setup {
  /** The document's HTML, "¦" for an edge character and "‸" for the caret. */
  html: string;
  mac?: boolean;
  /** Extra page style. */
  css?: string;
}

interface Harness {
  setup(options: Setup): void;
  commands: CommandRecord[];
  shown(): string;
  view: TextView;
  panel: TextPanel;
  editor: Editor;
  /** Preview answers: the texts drawn, and the failure to give (none: a drawing). */
  previews: string[];
  failWith: string | null;
  opened: string[];
  path(pos: Position): unknown;
  /** The first page of a PDF drawn by the page's PDF library: its CSS width and whether a PNG came out. */
  drawPdf(bytes: number[]): Promise<{ width: string; png: boolean } | null>;
}

declare global {
  interface Window {
    harness: Harness;
  }
}

loadDocumentTemplate();
setPdfLibrary(loadPdfLibrary);

function takeCaret(root: Element): Position | null {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const text = n as Text;
    const i = text.data.indexOf("‸");
    if (i >= 0) {
      text.deleteData(i, 1);
      return { node: text, offset: i };
    }
  }
  return null;
}

const harness = {
  commands: [] as CommandRecord[],
  previews: [] as string[],
  failWith: null as string | null,
  opened: [] as string[],
  setup(options: Setup): void {
    const style = document.createElement("style");
    style.textContent = `body { margin: 0; font: 16px/1.5 "DejaVu Sans", sans-serif; } .text { padding: 10px; width: 600px; } ${options.css ?? ""}`;
    document.head.append(style);
    const root = document.createElement("w-body");
    root.innerHTML = options.html.replaceAll("¦", "\u200b");
    const caret = takeCaret(root);
    const editor = new Editor(root);
    const session = new Session(editor);
    const view = new TextView(session, options.mac ?? false);
    document.body.append(view.element);
    setLookRoot(root);
    const start = caret ?? firstStopIn(root)?.pos ?? null;
    if (start) editor.selection = { anchor: start, focus: start };
    const panel = new TextPanel(session, (command) => view.run(command));
    session.onCommand((command) => harness.commands.push(command));
    Object.assign(harness, { view, panel, editor });
    view.focus();
  },
  shown(): string {
    const h = harness as unknown as Harness;
    return shownWithMarks(h.editor.root, h.editor);
  },
  path(pos: Position): unknown {
    return positionPath((harness as unknown as Harness).editor.root, pos);
  },
  async drawPdf(bytes: number[]): Promise<{ width: string; png: boolean } | null> {
    const drawn = await drawPdfFirstPage(Uint8Array.from(bytes));
    if (!drawn) return null;
    const png = drawn.png.length > 8 && drawn.png[1] === 0x50 && drawn.png[2] === 0x4e && drawn.png[3] === 0x47;
    return { width: drawn.width, png };
  },
};

// Drawings come from the compiler; here they answer at once with a stand-in picture or a failure.
for (const tag of ["w-math-block", "w-math"]) {
  const cls = classFor(tag);
  if (cls) {
    cls.preview = (el) => {
      const text = el.textContent ?? "";
      harness.previews.push(text.replaceAll("\u200b", ""));
      if (harness.failWith !== null) return Promise.reject(new Error(harness.failWith));
      return Promise.resolve('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="12"><rect width="40" height="12"/></svg>');
    };
  }
}

window.open = ((url?: string | URL) => {
  harness.opened.push(String(url));
  return null;
}) as typeof window.open;

window.harness = harness as unknown as Harness;
