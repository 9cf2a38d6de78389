// The page the browser tests drive: the document template, one document root
// and the text view and text panel over it, with the commands they run recorded.
import { loadDocumentTemplate } from "../../src/templates/document/index";
import "../../src/editor/formatsCommands";
import { Session, type CommandRecord } from "../../src/editor/commands";
import { classFor, loadedTemplate, setLookRoot } from "../../src/editor/registry";
import { SettingsDialog } from "../../src/ui/SettingsDialog";
import { OutlinePane } from "../../src/ui/OutlinePane";
// The outline pane's own rules (they touch nothing outside the pane), linked below.
import "../../src/ui/styles/outline.css";
import { firstStopIn, positionPath, type Position } from "../../src/editor/position";
import { shownWithMarks } from "../unit/commandHelpers";
import { Editor } from "../../src/editor/transaction";
import { TextView } from "../../src/view/textView";
import { TextPanel } from "../../src/view/textPanel";
import { PreviewPane } from "../../src/view/preview";
import "../../src/ui/styles/preview.css";
import { loadPdfLibrary } from "../../src/output/pdfLibrary";
import { drawPdfFirstPage, setPdfLibrary } from "../../src/output/pdfPicture";
import { mediaStore } from "../../src/output/media";
import { buildWordModel } from "../../src/word/model";
import { writeWordPackage } from "../../src/word/writer";
import { unzipSync } from "fflate";
import { loadHtml } from "../../src/files/saved";

export interface Setup {
  /** The document's HTML, "¦" for an edge character and "‸" for the caret. */
  html: string;
  mac?: boolean;
  /** Extra page style. */
  css?: string;
  /** Builds the settings dialog over the text, and records the sources of drawings instead of compiling them. */
  settings?: boolean;
  /** Builds the outline pane over the session, before the text. */
  outline?: boolean;
  /** Builds the preview pane beside the text (the test shows it), compiling through the page's compile service. */
  preview?: boolean;
}

interface Harness {
  setup(options: Setup): void;
  commands: CommandRecord[];
  shown(): string;
  /** Switches to the look and loads its own new document. */
  showLook(name: string): void;
  view: TextView;
  panel: TextPanel;
  editor: Editor;
  settings: SettingsDialog | null;
  outline: OutlinePane | null;
  preview: PreviewPane | null;
  /** The sources drawings were asked for (with `settings`). */
  drawings: string[];
  /** Preview answers: the texts drawn, and the failure to give (none: a drawing). */
  previews: string[];
  failWith: string | null;
  opened: string[];
  path(pos: Position): unknown;
  /** The first page of a PDF drawn by the page's PDF library: its CSS width and whether a PNG came out. */
  drawPdf(bytes: number[]): Promise<{ width: string; png: boolean } | null>;
  /** The Word copy of one figure per medium, written with the page's picture decoder. */
  wordCopy(media: WordMedium[]): Promise<WordCopyResult>;
}

export interface WordMedium {
  type: string;
  bytes: number[];
  width?: number;
}

export interface WordCopyResult {
  /** The package's picture entries, with the pixel size of PNG ones. */
  pictures: { path: string; png: [number, number] | null }[];
  extents: [number, number][];
  types: string;
  /** Object URLs made while writing and not revoked. */
  unrevoked: number;
}

declare global {
  interface Window {
    harness: Harness;
  }
}

loadDocumentTemplate();
setPdfLibrary(loadPdfLibrary);

const sheet = document.createElement("link");
sheet.rel = "stylesheet";
sheet.href = new URL("harness.css", import.meta.url).href;
document.head.append(sheet);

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
  drawings: [] as string[],
  settings: null as SettingsDialog | null,
  outline: null as OutlinePane | null,
  preview: null as PreviewPane | null,
  setup(options: Setup): void {
    if (options.settings) {
      const template = loadedTemplate();
      for (const output of [template.output, ...(template.styles ?? []).map((look) => look.output)]) {
        if (!output?.compiler) continue;
        output.compiler.svg = (source) => {
          harness.drawings.push(source);
          return Promise.resolve('<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"></svg>');
        };
      }
    }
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
    if (options.settings) harness.settings = new SettingsDialog(view.element, session, true);
    if (options.outline) {
      const nav = document.createElement("nav");
      document.body.prepend(nav);
      harness.outline = new OutlinePane(nav, session, (command) => view.run(command), () => view.focus());
    }
    if (options.preview) {
      const preview = new PreviewPane(session, (command) => view.run(command), () => view.focus());
      preview.element.hidden = false;
      preview.element.style.cssText = "position: fixed; top: 0; right: 0; width: 320px; height: 700px; overflow: auto;";
      document.body.append(preview.element);
      harness.preview = preview;
    }
    view.focus();
  },
  showLook(name: string): void {
    const editor = (harness as unknown as Harness).editor;
    editor.transaction(() => editor.setAttribute(editor.root, "look", name));
    loadHtml(editor, loadedTemplate().styles?.find((look) => look.name === name)?.newDocument ?? "");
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
  async wordCopy(media: WordMedium[]): Promise<WordCopyResult> {
    const names = media.map((m) => mediaStore.add(Uint8Array.from(m.bytes), m.type));
    // PDF pages are drawn for the view first; only the writer's own URLs are counted.
    for (const name of names) await mediaStore.picture(name);
    const root = document.createElement("w-body");
    root.innerHTML = names
      .map((name, i) => {
        const width = media[i].width !== undefined ? ` width="${media[i].width}"` : "";
        return `<w-figure><w-image src="${name}"${width}></w-image><w-caption-title>\u200b\u200b</w-caption-title><w-caption>\u200b${i}\u200b</w-caption></w-figure>`;
      })
      .join("");
    const live = new Set<string>();
    const create = URL.createObjectURL;
    const revoke = URL.revokeObjectURL;
    URL.createObjectURL = (object: Blob | MediaSource) => {
      const url = create.call(URL, object);
      live.add(url);
      return url;
    };
    URL.revokeObjectURL = (url: string) => {
      live.delete(url);
      revoke.call(URL, url);
    };
    let entries: Record<string, Uint8Array>;
    try {
      entries = unzipSync(await writeWordPackage(buildWordModel(root)));
    } finally {
      URL.createObjectURL = create;
      URL.revokeObjectURL = revoke;
    }
    const pngSize = (bytes: Uint8Array): [number, number] | null => {
      if (bytes.length < 24 || bytes[1] !== 0x50 || bytes[2] !== 0x4e || bytes[3] !== 0x47) return null;
      const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      return [view.getUint32(16), view.getUint32(20)];
    };
    const xml = new TextDecoder().decode(entries["word/document.xml"]);
    return {
      pictures: Object.keys(entries)
        .filter((name) => name.startsWith("word/media/"))
        .map((path) => ({ path, png: pngSize(entries[path]) })),
      extents: Array.from(xml.matchAll(/<wp:extent cx="([0-9]+)" cy="([0-9]+)"\/>/g), (m) => [Number(m[1]), Number(m[2])] as [number, number]),
      types: new TextDecoder().decode(entries["[Content_Types].xml"]),
      unrevoked: live.size,
    };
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
