// The preview pane: the document's compiled pages beside the text. While shown
// it compiles the whole document 400 ms after the last command, draws every
// page with PDF.js, marks where the caret's block lies on the pages and turns
// a click on a page into a caret position in the text.
import type { CommandRecord, Session } from "../editor/commands";
import { positionPath, type Position } from "../editor/position";
import { mediaStore } from "../output/media";
import { classOf } from "../editor/registry";
import { outlineTitle } from "../editor/outline";
import { pdfWorkerAddress } from "../output/pdfWorker";
import { fontList, quorelFonts } from "../output/fonts";
import { compilePdfReport, documentSource } from "../output/source";
import { failurePlace, findTextPosition, shownWarnings, lineAt, readAnchors, type Anchor, type SyncDocument, type SyncPage, type SyncTextItem } from "./previewSync";

export const REFRESH_DELAY = 400;
export const RESIZE_DELAY = 100;
export const FOLLOW_DELAY = 120;
/** The narrowest the pages are drawn, in CSS pixels. */
export const MIN_WIDTH = 100;
export const ERROR_TITLE = "The document does not compile";

/** The parts of a PDF.js page the pane draws and reads. */
export interface PreviewPage extends SyncPage {
  getViewport(params: { scale: number }): { width: number; height: number };
  render(params: { canvasContext: CanvasRenderingContext2D; canvas: HTMLCanvasElement; viewport: unknown }): { promise: Promise<unknown> };
  getTextContent(): Promise<{ items: SyncTextItem[] }>;
}

export interface PreviewDocument extends SyncDocument {
  getPage(n: number): Promise<PreviewPage>;
}

export interface LoadingTask {
  promise: Promise<PreviewDocument>;
  destroy(): Promise<void> | void;
}

/** The part of PDF.js the pane uses: the loader and its worker. */
export interface PreviewLibrary {
  makeWorker(): unknown;
  getDocument(params: { data: Uint8Array; worker: unknown }): LoadingTask;
}

/** The PDF, alone or with the compiler's warnings (one text each). */
export type Compile = (source: string, root: Element, signal: AbortSignal) => Promise<Uint8Array | { pdf: Uint8Array; warnings: readonly string[] }>;

export interface PreviewOptions {
  /** PDF.js by default, loaded at the first compile. */
  library?: () => Promise<PreviewLibrary>;
  /** The look's compiler by default. */
  compile?: Compile;
}

interface Sheet {
  width: number;
  height: number;
  canvas: HTMLCanvasElement;
  page: PreviewPage;
  viewport: unknown;
  /** Whether the canvas shows this page (or is being drawn): pages out of sight wait until seen. */
  drawn: boolean;
}

/** How far beyond the pane's visible part pages are drawn ahead, in its heights. */
const AHEAD = 0.5;
/** The space of the page column: its padding and the gap between pages, in CSS pixels. */
const COLUMN_PADDING = 22;
const PAGE_GAP = 12;

async function pdfjsLibrary(): Promise<PreviewLibrary> {
  const { GlobalWorkerOptions, PDFWorker, getDocument } = await import("pdfjs-dist");
  GlobalWorkerOptions.workerSrc = pdfWorkerAddress();
  return {
    makeWorker: () => new PDFWorker(),
    getDocument: (params) => getDocument(params as never) as unknown as LoadingTask,
  };
}

const defaultCompile: Compile = (source, root, signal) => compilePdfReport(source, mediaStore.usedBy(root), signal);

/** The title of the warnings of the pages shown. */
export const warningsTitle = (count: number): string => (count === 1 ? "1 warning from the compiler" : `${count} warnings from the compiler`);

/** A block as a failure names it: its kind, its place among the blocks and the start of its text. */
function describeBlock(block: Element, index: number): string {
  const label = classOf(block)?.label ?? block.localName;
  const title = outlineTitle(block);
  const text = title.length > 40 ? `${title.slice(0, 40)}…` : title;
  return `${label.toLowerCase()} ${index + 1}${text ? ` (“${text}”)` : ""}`;
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

export class PreviewPane {
  readonly element: HTMLDivElement;
  readonly status: HTMLDivElement;
  /** The compiler's warnings about the pages shown, folded under their count; hidden without any. */
  readonly warnings: HTMLDetailsElement;
  readonly pages: HTMLDivElement;
  readonly mark: HTMLDivElement;
  shown = false;
  timer: ReturnType<typeof setTimeout> | null = null;
  resizeTimer: ReturnType<typeof setTimeout> | null = null;
  followTimer: ReturnType<typeof setTimeout> | null = null;
  abort: AbortController | null = null;
  compiled: string | null = null;
  pdf: PreviewDocument | null = null;
  worker: unknown = null;
  loading: LoadingTask | null = null;
  drawing = 0;
  blocks: Element[] = [];
  anchors: Anchor[] = [];
  sheets: Sheet[] = [];
  markedBlock: Element | null = null;
  #library: Promise<PreviewLibrary> | null = null;
  readonly #libraryLoader: () => Promise<PreviewLibrary>;
  readonly #compile: Compile;
  #lastWidth: number | null = null;

  constructor(
    readonly session: Session,
    readonly run: (command: CommandRecord) => void,
    readonly backToText: () => void,
    options: PreviewOptions = {},
  ) {
    this.#libraryLoader = options.library ?? pdfjsLibrary;
    this.#compile = options.compile ?? defaultCompile;
    const doc = session.editor.root.ownerDocument;
    this.element = doc.createElement("div");
    this.element.className = "preview";
    this.element.hidden = true;
    this.status = doc.createElement("div");
    this.status.className = "status";
    this.status.setAttribute("role", "status");
    this.status.hidden = true;
    this.warnings = doc.createElement("details");
    this.warnings.className = "warnings";
    this.warnings.hidden = true;
    this.pages = doc.createElement("div");
    this.pages.className = "pages";
    this.mark = doc.createElement("div");
    this.mark.className = "sync-mark";
    this.mark.hidden = true;
    this.pages.append(this.mark);
    this.element.append(this.status, this.warnings, this.pages);
    this.pages.addEventListener("click", (event) => void this.onClick(event));
    let looking = false;
    this.element.addEventListener("scroll", () => {
      if (looking) return;
      looking = true;
      const view = this.element.ownerDocument.defaultView;
      const look = (): void => {
        looking = false;
        void this.drawInSight();
      };
      if (view?.requestAnimationFrame) view.requestAnimationFrame(look);
      else look();
    });
    session.onCommand(() => {
      if (!this.shown) return;
      this.schedule();
      this.follow();
    });
    const view = doc.defaultView;
    if (view && typeof view.ResizeObserver === "function") new view.ResizeObserver(() => this.#widthChanged()).observe(this.pages);
  }

  get #root(): Element {
    return this.session.editor.root;
  }

  show(): void {
    this.shown = true;
    this.compiled = null;
    void this.refresh();
  }

  hide(): void {
    this.shown = false;
    for (const timer of [this.timer, this.resizeTimer, this.followTimer]) if (timer !== null) clearTimeout(timer);
    this.timer = this.resizeTimer = this.followTimer = null;
    this.abort?.abort();
    this.abort = null;
  }

  schedule(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.refresh();
    }, REFRESH_DELAY);
  }

  say(text: string, kind: "error" | "busy"): void {
    const doc = this.element.ownerDocument;
    this.status.dataset.kind = kind;
    if (kind === "error") {
      const title = doc.createElement("strong");
      title.textContent = ERROR_TITLE;
      const detail = doc.createElement("pre");
      detail.textContent = text;
      this.status.replaceChildren(title, detail);
    } else {
      this.status.replaceChildren(text);
    }
    this.status.hidden = false;
  }

  /** Shows the warnings of the pages just compiled, each place named by the block that wrote it. */
  #warn(warnings: readonly string[], source: string, blocks: readonly Element[]): void {
    const written = fontList.filter((font) => source.includes(quorelFonts(font.id))).map((font) => font.families);
    const shown = shownWarnings(warnings, source, written);
    const doc = this.element.ownerDocument;
    const title = doc.createElement("summary");
    title.textContent = warningsTitle(shown.length);
    const list = shown.map((warning) => {
      const item = doc.createElement("pre");
      item.textContent = failurePlace(warning, source, blocks, (block) => describeBlock(block, blocks.indexOf(block)));
      return item;
    });
    this.warnings.replaceChildren(title, ...list);
    this.warnings.hidden = shown.length === 0;
    this.warnings.dataset.count = String(shown.length);
  }

  #quiet(): void {
    this.status.hidden = true;
    this.status.replaceChildren();
    delete this.status.dataset.kind;
  }

  async refresh(): Promise<void> {
    const root = this.#root;
    let source: string;
    try {
      source = documentSource(root, { sync: true });
    } catch (error) {
      this.say(messageOf(error), "error");
      return;
    }
    if (source === this.compiled) {
      // A failure since these pages were made is no longer the text's: they are this very source's.
      if (this.status.dataset.kind === "error") this.#quiet();
      return;
    }
    this.abort?.abort();
    const abort = (this.abort = new AbortController());
    const signal = abort.signal;
    const blocks = Array.from(root.children);
    if (!this.pdf) this.say("Compiling…", "busy");
    let task: LoadingTask | null = null;
    try {
      const compiled = await this.#compile(source, root, signal);
      if (signal.aborted) return;
      const bytes = compiled instanceof Uint8Array ? compiled : compiled.pdf;
      const warnings = compiled instanceof Uint8Array ? [] : compiled.warnings;
      const library = await (this.#library ??= this.#libraryLoader());
      this.worker ??= library.makeWorker();
      task = library.getDocument({ data: bytes.slice(), worker: this.worker });
      const pdf = await task.promise;
      const anchors = await readAnchors(pdf, blocks.length + 1);
      if (signal.aborted) {
        void task.destroy();
        return;
      }
      const previous = this.loading;
      this.loading = task;
      this.pdf = pdf;
      this.blocks = blocks;
      this.anchors = anchors;
      this.element.dataset.anchors = String(anchors.length);
      this.compiled = source;
      this.#quiet();
      this.#warn(warnings, source, blocks);
      await this.draw();
      if (previous && previous !== task) void previous.destroy();
      this.markedBlock = null;
      this.follow();
    } catch (error) {
      if (signal.aborted) {
        if (task && task !== this.loading) void task.destroy();
        return;
      }
      // The last good pages stay; the message names the block whose source failed.
      this.say(failurePlace(messageOf(error), source, blocks, (block) => describeBlock(block, blocks.indexOf(block))), "error");
    } finally {
      if (this.abort === abort) this.abort = null;
    }
  }

  #targetWidth(): number {
    const view = this.element.ownerDocument.defaultView;
    const style = view?.getComputedStyle(this.pages);
    const padding = style ? (parseFloat(style.paddingLeft) || 0) + (parseFloat(style.paddingRight) || 0) : 0;
    return Math.max(this.pages.clientWidth - padding, MIN_WIDTH);
  }

  /**
   * Draws the pages: the ones in sight (and half a pane ahead) before they are shown, so the
   * column changes at once; the others when they come into sight. A page out of sight keeps its
   * last drawing meanwhile when its size did not change.
   */
  async draw(): Promise<void> {
    const pdf = this.pdf;
    if (!pdf) return;
    const count = ++this.drawing;
    const pane = this.element;
    const fraction = pane.scrollHeight > 0 ? pane.scrollTop / pane.scrollHeight : 0;
    const width = this.#targetWidth();
    const ratio = pane.ownerDocument.defaultView?.devicePixelRatio || 1;
    const doc = pane.ownerDocument;
    const sheets: Sheet[] = [];
    // The pages' sizes all at once: one round trip to the worker per page, in parallel.
    const all = await Promise.all(Array.from({ length: pdf.numPages }, (_, i) => pdf.getPage(i + 1)));
    if (count !== this.drawing) return;
    for (let n = 1; n <= all.length; n++) {
      const page = all[n - 1];
      const size = page.getViewport({ scale: 1 });
      const viewport = page.getViewport({ scale: (width / size.width) * ratio });
      const canvas = doc.createElement("canvas");
      canvas.width = Math.floor(viewport.width);
      canvas.height = Math.floor(viewport.height);
      canvas.style.width = `${width}px`;
      canvas.style.height = `${Math.floor(viewport.height / ratio)}px`;
      canvas.setAttribute("role", "img");
      canvas.setAttribute("aria-label", `Page ${n}`);
      sheets.push({ width: size.width, height: size.height, canvas, page, viewport, drawn: false });
    }
    // Where the column will stand once shown: the same scroll fraction of its new height.
    const heights = sheets.map((s) => parseFloat(s.canvas.style.height));
    const total = this.pages.offsetTop + 2 * COLUMN_PADDING + heights.reduce((a, h) => a + h, 0) + PAGE_GAP * Math.max(sheets.length - 1, 0);
    const top = fraction * total;
    let y = this.pages.offsetTop + COLUMN_PADDING;
    const seen = heights.map((h) => {
      const inSight = this.#inSight(y, y + h, top);
      y += h + PAGE_GAP;
      return inSight;
    });
    for (let i = 0; i < sheets.length; i++) {
      if (!seen[i]) continue;
      await this.#render(sheets[i]);
      if (count !== this.drawing) return;
    }
    const old = this.sheets;
    for (let i = 0; i < sheets.length; i++) {
      const before = old[i]?.canvas;
      if (seen[i] || !before || before.width !== sheets[i].canvas.width || before.height !== sheets[i].canvas.height) continue;
      before.style.width = sheets[i].canvas.style.width;
      before.style.height = sheets[i].canvas.style.height;
      sheets[i].canvas = before;
    }
    this.pages.replaceChildren(...sheets.map((s) => s.canvas), this.mark);
    this.sheets = sheets;
    pane.scrollTop = fraction * pane.scrollHeight;
    this.markedBlock = null;
    this.follow(false);
    void this.drawInSight();
  }

  /** Whether a stretch of the column (CSS pixels from the pane's top) is in sight, or half a pane from it, at the scroll position. */
  #inSight(from: number, to: number, scrollTop = this.element.scrollTop): boolean {
    const height = this.element.clientHeight;
    if (height <= 0) return false;
    return to >= scrollTop - AHEAD * height && from <= scrollTop + (1 + AHEAD) * height;
  }

  async #render(sheet: Sheet): Promise<void> {
    sheet.drawn = true;
    const context = sheet.canvas.getContext("2d");
    if (context) await sheet.page.render({ canvasContext: context, canvas: sheet.canvas, viewport: sheet.viewport }).promise;
  }

  /** Draws the pages that came into sight and are not drawn yet. */
  async drawInSight(): Promise<void> {
    const count = this.drawing;
    for (const sheet of this.sheets) {
      if (sheet.drawn) continue;
      const from = sheet.canvas.offsetTop + this.pages.offsetTop;
      if (!this.#inSight(from, from + sheet.canvas.offsetHeight)) continue;
      await this.#render(sheet);
      if (count !== this.drawing) return;
    }
  }

  #widthChanged(): void {
    const width = Math.round(this.#targetWidth());
    const first = this.#lastWidth === null;
    const changed = width !== this.#lastWidth;
    this.#lastWidth = width;
    if (first || !changed || !this.pdf) return;
    if (this.resizeTimer !== null) clearTimeout(this.resizeTimer);
    this.resizeTimer = setTimeout(() => {
      this.resizeTimer = null;
      void this.draw();
    }, RESIZE_DELAY);
  }

  follow(delayed = true): void {
    if (this.followTimer !== null) clearTimeout(this.followTimer);
    this.followTimer = null;
    if (delayed) {
      this.followTimer = setTimeout(() => {
        this.followTimer = null;
        this.#updateMark();
      }, FOLLOW_DELAY);
    } else {
      this.#updateMark();
    }
  }

  #caretBlock(): Element | null {
    const root = this.#root;
    let node: Node | null = this.session.editor.selection?.focus.node ?? null;
    while (node && node.parentNode !== root) node = node.parentNode;
    return node as Element | null;
  }

  #updateMark(): void {
    const block = this.#caretBlock();
    if (block === this.markedBlock) return;
    this.markedBlock = block;
    const index = block ? this.blocks.indexOf(block) : -1;
    const anchor = index >= 0 ? this.anchors[index] : undefined;
    const sheet = anchor ? this.sheets[anchor.page - 1] : undefined;
    if (!anchor || !sheet) {
      this.mark.hidden = true;
      return;
    }
    const next = this.anchors[index + 1];
    const end = next && next.page === anchor.page ? next.y : sheet.height;
    const canvas = sheet.canvas;
    const factor = (parseFloat(canvas.style.height) || canvas.offsetHeight) / sheet.height;
    const top = canvas.offsetTop + anchor.y * factor;
    const style = this.mark.style;
    style.left = `${canvas.offsetLeft}px`;
    style.width = `${parseFloat(canvas.style.width) || canvas.offsetWidth}px`;
    style.top = `${top}px`;
    style.height = `${Math.max((end - anchor.y) * factor, 4)}px`;
    this.mark.hidden = false;
    const pane = this.element;
    const visibleTop = pane.scrollTop;
    const visibleBottom = visibleTop + pane.clientHeight;
    const bandTop = top + this.pages.offsetTop;
    if (bandTop < visibleTop || bandTop > visibleBottom - 40) pane.scrollTop = Math.max(bandTop - pane.clientHeight / 3, 0);
  }

  async onClick(event: MouseEvent): Promise<void> {
    const canvas = event.target;
    const n = this.sheets.findIndex((s) => s.canvas === canvas);
    const pdf = this.pdf;
    if (n < 0 || !pdf || this.anchors.length === 0) return;
    const sheet = this.sheets[n];
    const box = sheet.canvas.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return;
    const x = ((event.clientX - box.left) / box.width) * sheet.width;
    const y = ((event.clientY - box.top) / box.height) * sheet.height;
    const page = n + 1;
    let index = 0;
    for (let i = 0; i < this.blocks.length; i++) {
      const a = this.anchors[i];
      if (a.page < page || (a.page === page && a.y <= y)) index = i;
    }
    const block = this.blocks[index];
    if (!block || !this.#root.contains(block) || block === this.#root) return;
    const content = await (await pdf.getPage(page)).getTextContent();
    const line = lineAt(content.items, sheet.height, x, y);
    const position = findTextPosition(this.#root, block, line?.text ?? null, line?.fraction ?? 0);
    if (position) this.go(position);
  }

  go(position: Position): void {
    const at = positionPath(this.#root, position);
    this.run({ name: "select", arg: { anchor: at, focus: at } });
    this.backToText();
  }
}
