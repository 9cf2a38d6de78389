// The page's document-files controller: the name, place and baseline of the
// current document; opening, saving, the PDF, new windows and the autosave.
import { loadedTemplate, activeTemplate } from "../editor/registry";
import { selectionAtPath, selectionPath } from "../editor/position";
import type { Session } from "../editor/commands";
import { mediaStore, mediaTypeOf, bytesToBase64 } from "../output/media";
import { CompileError, OutputError } from "../output/quorel";
import { compilePdf, documentSource } from "../output/source";
import { inNativeHost } from "../shell/bridge";
import { callHost, onHostCall, openNewDocumentWindow, type FileService } from "../shell/files";
import { unzipSync } from "fflate";
import { importQuorelMarkup } from "../import/quorel";
import { readWordDocument } from "../import/word";
import { handOff, putAutosave, type AutosaveRecord } from "./autosave";
import { isInstalled } from "../templates/registry";
import { exportBundle, type BundleOptions, type WordCopy } from "./bundle";
import { runBusy } from "./busy";
import { salvage, salvageMessage, visibleLength } from "./salvage";
import {
  DocumentFormatError,
  documentHtml,
  loadHtml,
  manifestOf,
  peekTemplate,
  readDocumentFile,
  writeDocumentFile,
  type CursorMode,
} from "./saved";

export const NEW_NAME = "document.tarvel";
export const DISCARD_QUESTION = "The document has unsaved changes. Discard them?";
export const OPEN_ACCEPT = ".tarvel,.docx,.qrl";
export const HANDOFF_FAILED = "The document could not be opened: the browser has no storage to pass it to the new template.";

/** The sample media an example may name; the page supplies their bytes on demand. */
export const SAMPLE_MEDIA: readonly string[] = [
  "media/burrow.svg", "media/chart.svg", "media/library.bib", "media/cake.jpg", "media/launch.jpg",
  "media/pancakes.jpg", "media/planet.jpg", "media/robot.jpg", "media/robots.jpg", "media/rocket.jpg",
  "media/soup.jpg", "media/tarvel.jpg",
];

/**
 * What other parts of the page provide: readers of other formats (document HTML or a failure; the
 * importers of this build by default), the Word writer of the bundle, the fetching of font files
 * and the sample media.
 */
export interface Providers {
  word?: (bytes: Uint8Array) => string | Promise<string>;
  quorel?: (text: string) => string | Promise<string>;
  wordCopy?: WordCopy;
  fetch?: BundleOptions["fetch"];
  compile?: BundleOptions["compile"];
  sample?: (name: string) => Promise<Uint8Array | undefined>;
}

const readWordFile = (bytes: Uint8Array): string => readWordDocument(unzipSync(bytes));

export interface DocumentsOptions {
  onLoad?: () => void;
  providers?: Providers;
  /** Where messages go; the page's `alert` and `confirm` by default. */
  alert?: (text: string) => void;
  confirm?: (text: string) => boolean;
  /** Whether to install the before-unload guard and the save shortcut. */
  hooks?: boolean;
  /** Sends the window to another address (the page of another template). */
  leave?: (address: string) => void;
}

export const replaceEnding = (name: string, ending: RegExp, by: string): string =>
  ending.test(name) ? name.replace(ending, by) : name + by;

/** The file action of a key pressed with Ctrl (⌘ on Apple platforms), or null. */
export function fileShortcut(key: string, shift: boolean): "save" | "saveAs" | "open" | "new" | "pdf" | null {
  switch (key.toLowerCase()) {
    case "s":
      return shift ? "saveAs" : "save";
    case "o":
      return shift ? null : "open";
    case "n":
      return shift ? null : "new";
    case "p":
      return shift ? null : "pdf";
    default:
      return null;
  }
}

/** The window's title: the document's name, after "*" while it has unsaved changes. */
export const windowTitle = (name: string, changed: boolean): string => `${changed ? "*" : ""}${name} — Tarvel`;

/** The PDF's name: only the exact ".tarvel" goes, so notes.TARVEL gives notes.TARVEL.pdf. */
export const pdfName = (name: string): string => (name.endsWith(".tarvel") ? name.slice(0, -7) : name) + ".pdf";
export const bundleName = (name: string): string => (name.endsWith(".tarvel") ? name.slice(0, -7) : name) + ".zip";
export const wordDocumentName = (name: string): string => replaceEnding(name, /\.docx$/i, ".tarvel");
export const quorelDocumentName = (name: string): string => replaceEnding(name, /\.qrl$/i, ".tarvel");

/** The template a saved document names; undefined when it names none readable (opening then says why). */
async function templateOf(file: File): Promise<string | undefined> {
  try {
    return peekTemplate(new Uint8Array(await file.arrayBuffer()));
  } catch {
    return undefined;
  }
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

const isMac = (): boolean => /Mac|iPhone|iPad/.test(typeof navigator !== "undefined" ? navigator.platform : "");

export class Documents {
  name = NEW_NAME;
  place: string | undefined = undefined;
  saved: string;
  onLoad: () => void;
  readonly #providers: Providers;
  readonly #alert: (text: string) => void;
  readonly #confirm: (text: string) => boolean;
  #hostChanged: boolean | undefined;
  #hostContents: string | undefined;
  #autosaveTimer: ReturnType<typeof setTimeout> | undefined;
  #autosaveWrite: (() => Promise<void>) | undefined;
  readonly #leave: (address: string) => void;
  /** Set once the user let the document go and the window leaves for another page. */
  #leaving = false;
  #titleTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    readonly session: Session,
    readonly files: FileService,
    options: DocumentsOptions = {},
  ) {
    this.onLoad = options.onLoad ?? (() => undefined);
    this.#providers = options.providers ?? {};
    this.#alert = options.alert ?? ((text) => window.alert(text));
    this.#confirm = options.confirm ?? ((text) => window.confirm(text));
    this.#leave = options.leave ?? ((address) => location.assign(address));
    this.saved = this.html();
    if (options.hooks !== false && typeof window !== "undefined") this.#installHooks();
    if (inNativeHost()) this.#installHost();
    else {
      // Comparing with the saved form costs a whole serialisation: once typing pauses.
      this.session.onCommand(() => {
        clearTimeout(this.#titleTimer);
        this.#titleTimer = setTimeout(() => this.showTitle(), 500);
      });
    }
  }

  #installHooks(): void {
    window.addEventListener("beforeunload", (event) => {
      if (!this.changed || this.#leaving) return;
      event.preventDefault();
      event.returnValue = "The document has unsaved changes.";
    });
    // The file shortcuts (closing and quitting are the window's, which the shell handles).
    window.addEventListener("keydown", (event) => {
      const modifier = isMac() ? event.metaKey : event.ctrlKey;
      if (!modifier || event.altKey || event.defaultPrevented) return;
      const action = fileShortcut(event.key, event.shiftKey);
      if (!action) return;
      event.preventDefault();
      if (action === "save") void this.save();
      else if (action === "saveAs") void this.save(true);
      else if (action === "open") void this.open();
      else if (action === "new") this.newInNewTab();
      else void this.exportPdf();
    });
  }

  #installHost(): void {
    this.session.onCommand(() => this.#reportChanged());
    onHostCall("contents", () => {
      this.#hostContents = this.html();
      return bytesToBase64(this.file());
    });
    onHostCall("saved", (name) => {
      if (typeof name === "string") this.name = name;
      if (this.#hostContents !== undefined) this.saved = this.#hostContents;
      this.#reportChanged();
    });
  }

  /** Shows the document's name and its unsaved mark in the page's title, which the window shows. */
  showTitle(changed = this.changed): void {
    clearTimeout(this.#titleTimer);
    this.#titleTimer = undefined;
    if (typeof document !== "undefined") document.title = windowTitle(this.name, changed);
  }

  #reportChanged(): void {
    if (!inNativeHost()) {
      this.showTitle();
      return;
    }
    const changed = this.changed;
    this.showTitle(changed);
    if (changed === this.#hostChanged) return;
    this.#hostChanged = changed;
    callHost("changed", { changed }).catch(() => undefined);
  }

  get root(): Element {
    return this.session.editor.root;
  }

  html(): string {
    return documentHtml(this.root);
  }

  get changed(): boolean {
    return this.html() !== this.saved;
  }

  mayDiscard(): boolean {
    return !this.changed || this.#confirm(DISCARD_QUESTION);
  }

  baseline(): void {
    this.saved = this.html();
  }

  /** The saved form of the document: only the media it uses. */
  file(): Uint8Array {
    return writeDocumentFile(manifestOf(loadedTemplate()), this.html(), mediaStore.usedBy(this.root));
  }

  newInNewTab(): void {
    openNewDocumentWindow();
  }

  newDocument(): void {
    if (!this.mayDiscard()) return;
    loadHtml(this.session.editor, activeTemplate().newDocument, "first");
    this.loaded(NEW_NAME, "new");
  }

  async open(): Promise<void> {
    if (!this.mayDiscard()) return;
    let file: File | undefined;
    try {
      file = await this.files.open(OPEN_ACCEPT);
    } catch (error) {
      this.#alert(`The document could not be opened: ${messageOf(error)}`);
      return;
    }
    if (!file) return;
    // A saved document of another template opens in that template's page, as from the chooser.
    const needed = /\.tarvel$/i.test(file.name) ? await templateOf(file) : undefined;
    if (needed !== undefined && needed !== loadedTemplate().name && isInstalled(needed)) {
      try {
        await handOff(file);
      } catch {
        this.#alert(HANDOFF_FAILED);
        return;
      }
      this.#leaving = true;
      // The user saw the window's splash already.
      this.#leave(`${location.pathname}?template=${encodeURIComponent(needed)}&nosplash`);
      return;
    }
    await this.openFile(file);
  }

  /**
   * Sends the window to another page once the document may go: the page neither asks about
   * unsaved changes again nor writes its autosave over what the next page is to find.
   */
  leaveFor(address: string): void {
    this.#leaving = true;
    clearTimeout(this.#autosaveTimer);
    this.#leave(address);
  }

  openFile(file: File): Promise<void> {
    return runBusy(`Opening ${file.name}…`, () => this.#openPicked(file));
  }

  async #openPicked(file: File): Promise<void> {
    if (/\.docx$/i.test(file.name)) return this.importWord(file);
    if (/\.qrl$/i.test(file.name)) return this.importQuorel(file);
    try {
      const read = readDocumentFile(new Uint8Array(await file.arrayBuffer()), loadedTemplate());
      const mended = salvage(read.html, read.media);
      this.#load(mended.html, read.media, "start");
      this.loaded(file.name, "open", this.files.placeOf(file));
      if (visibleLength(this.root) < mended.length) mended.notes.push("Some text had no place in the document and was left out.");
      const message = salvageMessage(mended.notes);
      if (message !== "") this.#alert(message);
    } catch (error) {
      this.#alert(
        error instanceof DocumentFormatError ? error.message : `The document could not be opened: ${messageOf(error)}`,
      );
    }
  }

  #load(html: string, media: ReadonlyMap<string, Uint8Array>, mode: CursorMode): void {
    for (const [name, bytes] of media) mediaStore.put(name, bytes);
    loadHtml(this.session.editor, html, mode);
  }

  async importWord(file: File): Promise<void> {
    try {
      const reader = this.#providers.word ?? readWordFile;
      const html = await reader(new Uint8Array(await file.arrayBuffer()));
      loadHtml(this.session.editor, html);
      this.loaded(wordDocumentName(file.name), "open", undefined, true);
    } catch (error) {
      this.#alert(`The Word document could not be opened: ${messageOf(error)}`);
    }
  }

  async importQuorel(file: File): Promise<void> {
    try {
      const reader = this.#providers.quorel ?? ((text: string) => importQuorelMarkup(text));
      const html = await reader(await file.text());
      loadHtml(this.session.editor, html);
      this.loaded(quorelDocumentName(file.name), "open", undefined, true);
    } catch (error) {
      this.#alert(`The Quorel document could not be opened: ${messageOf(error)}`);
    }
  }

  async openExample(): Promise<void> {
    const template = activeTemplate();
    const example = template.example;
    if (!example || !this.mayDiscard()) return;
    await runBusy("Opening the example…", async () => {
      try {
        const html = await this.storeSamples(await example());
        loadHtml(this.session.editor, html);
        this.loaded(`${loadedTemplate().name}-example.tarvel`, "open");
      } catch (error) {
        this.#alert(`The example could not be opened: ${messageOf(error)}`);
      }
    });
  }

  /** Stores the samples the HTML names and refers to them by content name. */
  async storeSamples(html: string): Promise<string> {
    const sample = this.#providers.sample;
    for (const name of SAMPLE_MEDIA) {
      if (!html.includes(name) || !sample) continue;
      const bytes = await sample(name);
      if (!bytes) continue;
      const stored = mediaStore.add(bytes, mediaTypeOf(name));
      html = html.split(`"${name}"`).join(`"${stored}"`);
    }
    return html;
  }

  /** Saves to the document's place, or asks where (always when `elsewhere`). */
  async save(elsewhere = false): Promise<void> {
    if (inNativeHost()) {
      callHost("saveDocument").catch(() => undefined);
      return;
    }
    const html = this.html();
    let bytes: Uint8Array;
    let result;
    try {
      bytes = this.file();
      result = await this.files.save(this.name, new Blob([bytes as BlobPart], { type: "application/zip" }), elsewhere ? undefined : this.place);
    } catch (error) {
      this.#alert(`The document could not be saved: ${messageOf(error)}`);
      return;
    }
    if (!result) return;
    this.name = result.name;
    this.place = result.place;
    this.saved = html;
    this.#reportChanged();
  }

  /** The export bundle, always saved through the dialog. */
  exportAll(): Promise<void> {
    return runBusy("Exporting…", async () => {
      try {
        const base = this.name.endsWith(".tarvel") ? this.name.slice(0, -7) : this.name;
        const { wordCopy, fetch, compile } = this.#providers;
        const bytes = await exportBundle(this.root, base, mediaStore, {
          ...(wordCopy ? { word: wordCopy } : {}),
          ...(fetch ? { fetch } : {}),
          ...(compile ? { compile } : {}),
        });
        await this.files.save(bundleName(this.name), new Blob([bytes as BlobPart], { type: "application/zip" }));
      } catch (error) {
        if (error instanceof OutputError) this.#alert(error.message);
        else this.#alert(`The document could not be exported: ${messageOf(error)}`);
      }
    });
  }

  exportPdf(): Promise<void> {
    return runBusy("Making the PDF…", async () => {
      try {
        const pdf = await compilePdf(documentSource(this.root), mediaStore.usedBy(this.root));
        await this.files.save(pdfName(this.name), new Blob([pdf as BlobPart], { type: "application/pdf" }));
      } catch (error) {
        if (error instanceof OutputError || error instanceof CompileError) this.#alert(error.message);
        else this.#alert(`The PDF could not be made: ${messageOf(error)}`);
      }
    });
  }

  /** The common end of every load. */
  loaded(name: string, event: "new" | "open", place?: string, changed = false): void {
    this.name = name;
    this.place = place;
    this.saved = changed ? "" : this.html();
    this.session.notify({ name: event });
    this.onLoad();
    this.#reportChanged();
    if (inNativeHost() && event !== "new") {
      callHost("place", { path: place ?? null, name }).catch(() => undefined);
    }
  }

  /** Writes the document under the window's identity half a second after each notification and when the page goes. */
  autosave(id: string, pending: Promise<unknown>): void {
    const write = async (): Promise<void> => {
      clearTimeout(this.#autosaveTimer);
      this.#autosaveTimer = undefined;
      await pending.catch(() => undefined);
      if (this.#leaving) return;
      let record: Omit<AutosaveRecord, "time">;
      try {
        record = {
          bytes: this.file(),
          name: this.name,
          changed: this.changed,
          selection: selectionPath(this.root, this.session.editor.selection),
        };
      } catch {
        return;
      }
      await putAutosave(id, record);
    };
    this.#autosaveWrite = write;
    this.session.onCommand(() => {
      clearTimeout(this.#autosaveTimer);
      this.#autosaveTimer = setTimeout(() => void write(), 500);
    });
    if (typeof window !== "undefined") {
      window.addEventListener("pagehide", () => void write());
      document.addEventListener("visibilitychange", () => {
        if (document.visibilityState === "hidden") void write();
      });
    }
  }

  /** Writes the autosave now (what the timer and leaving the page do). */
  writeAutosave(): Promise<void> {
    return this.#autosaveWrite?.() ?? Promise.resolve();
  }

  /** Brings back an autosaved document; false when there is nothing worth restoring. */
  restore(record: AutosaveRecord, untouched: string): boolean {
    let read;
    try {
      read = readDocumentFile(record.bytes, loadedTemplate());
    } catch {
      return false;
    }
    if (read.html === untouched) return false;
    try {
      this.#load(read.html, read.media, "start");
    } catch {
      return false;
    }
    this.loaded(record.name, "open", undefined, record.changed);
    try {
      const selection = selectionAtPath(this.root, record.selection);
      if (selection) {
        this.session.editor.selection = selection;
        this.session.notify({ name: "select" });
      }
    } catch {
      // A selection that no longer fits the document is simply not restored.
    }
    return true;
  }
}
