// The side menu: the strip of large buttons at the left of the page (files,
// exports, the View menu with the page width and zoom, settings, debug mode)
// and the four views that arrange outline, text and Preview.
import type { Session } from "../editor/commands";
import { activeTemplate, onLookChange } from "../editor/registry";
import { setRepairObserver, validate } from "../editor/repair";
import type { Documents } from "../files/documents";
import { runCommand } from "../editor/commands";
import { inNativeHost } from "../shell/bridge";
import type { FileService } from "../shell/files";
import { HostMessage, commandOf, propertyColor } from "../shell/nativeHost";
import { SessionLog, logFileName, logText, readStoredLog, writeStoredLog, hasIndexedDb, type LogData } from "./debugLog";
import type { Panes } from "./Panes";
import { SettingsDialog } from "./SettingsDialog";
import { sideMenuIcons, type SideMenuIcon } from "./sideMenuIcons";
import { SETTINGS_KEY, THEMES, normalizeSettings } from "./settings";

export type ViewId = "write" | "focus" | "side" | "preview";

export interface ViewEntry {
  id: ViewId;
  name: string;
  /** What the view shows: the second line of its menu item. */
  shows: string;
  icon: SideMenuIcon;
}

export const VIEWS: readonly ViewEntry[] = [
  { id: "write", name: "Write", shows: "The Outline and the text", icon: "viewWrite" },
  { id: "focus", name: "Focus", shows: "The text", icon: "viewFocus" },
  { id: "side", name: "Side by side", shows: "The text and the Preview", icon: "viewSide" },
  { id: "preview", name: "Preview", shows: "The Preview", icon: "viewPreview" },
];

/** The width of the page on the screen (null: Fill) and the zoom of its text. */
export interface PageView {
  width: number | null;
  size: number;
}

export const PAGE_KEY = "tarvel.page";
export const VIEW_KEY = "tarvel.view";
export const ZEN_KEY = "tarvel.zen";
/** What the older key meant by Focus. */
export const ZEN_VALUES: readonly string[] = ["on", "no-outline", "zen"];

export const DEFAULT_WIDTH = 800;
export const MIN_WIDTH = 400;
export const MAX_WIDTH = 1600;
/** The width slider's last stop, which stands for Fill. */
export const FILL_STOP = 1620;
export const MIN_SIZE = 0.5;
export const MAX_SIZE = 3;

export const LOG_TIP = "Save log";
export const PREVIOUS_LOG_TIP = "Save the log of the previous session";
export const ZOOM_HINT = "Only on the screen: the PDF does not change.";

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function readKey(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string | null): void {
  try {
    const s = storage();
    if (value === null) s?.removeItem(key);
    else s?.setItem(key, value);
  } catch {
    // Unavailable storage: the choice holds for this page.
  }
}

function parse(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const within = (value: unknown, low: number, high: number): value is number =>
  typeof value === "number" && Number.isFinite(value) && value >= low && value <= high;

/** The stored page view, field by field; without a record the zoom comes from the user settings. */
export function readPageView(): PageView {
  const text = readKey(PAGE_KEY);
  if (text !== null) {
    const record = parse(text);
    const r = isRecord(record) ? record : {};
    return {
      width: r.width === null || within(r.width, MIN_WIDTH, MAX_WIDTH) ? (r.width as number | null) : DEFAULT_WIDTH,
      size: within(r.size, MIN_SIZE, MAX_SIZE) ? r.size : 1,
    };
  }
  const settings = parse(readKey(SETTINGS_KEY) ?? "null");
  const zoom = isRecord(settings) ? settings.zoom : undefined;
  return { width: DEFAULT_WIDTH, size: within(zoom, MIN_SIZE, MAX_SIZE) ? zoom : 1 };
}

export type PageViewStep = "zoomIn" | "zoomOut" | "actualSize" | "wider" | "narrower" | "fill";

/** The page view after one step of the native host's menu. */
export function stepPageView(view: PageView, step: PageViewStep): PageView {
  const clamp = (v: number, low: number, high: number): number => Math.min(high, Math.max(low, v));
  const width = (delta: number): number | null => {
    const w = clamp((view.width ?? FILL_STOP) + delta, MIN_WIDTH, FILL_STOP);
    return w === FILL_STOP ? null : w;
  };
  switch (step) {
    case "zoomIn":
    case "zoomOut": {
      const size = clamp(view.size + (step === "zoomIn" ? 0.1 : -0.1), MIN_SIZE, MAX_SIZE);
      return { ...view, size: Math.round(size * 10) / 10 };
    }
    case "actualSize":
      return { ...view, size: 1 };
    case "wider":
      return { ...view, width: width(100) };
    case "narrower":
      return { ...view, width: width(-100) };
    case "fill":
      return { ...view, width: view.width === null ? DEFAULT_WIDTH : null };
  }
}

const PAGE_VIEW_STEPS: readonly string[] = ["zoomIn", "zoomOut", "actualSize", "wider", "narrower", "fill"];

/** The theme properties of the side menu's strip, by the names the host takes them under. */
const MENU_COLORS = [
  ["background", "--ui-menu-bg"],
  ["icon", "--ui-menu-icon"],
  ["active", "--ui-menu-active"],
  ["disabled", "--ui-menu-disabled"],
  ["surface", "--ui-surface"],
] as const;

export type MenuColors = Record<(typeof MENU_COLORS)[number][0], string>;

const viewEntry = (id: ViewId): ViewEntry => VIEWS.find((v) => v.id === id) ?? VIEWS[0];

interface Slider {
  input: HTMLInputElement;
  value: HTMLElement;
}

export class SideMenu {
  view: ViewId = "write";
  pageView: PageView = { width: DEFAULT_WIDTH, size: 1 };
  debug = false;
  readonly settings: SettingsDialog;
  readonly buttons: Record<"new" | "open" | "save" | "export" | "pdf" | "view" | "settings" | "debug" | "log", HTMLButtonElement>;
  readonly viewMenu: HTMLDivElement;
  readonly viewItems = new Map<ViewId, HTMLButtonElement>();
  readonly width: Slider;
  readonly zoom: Slider;
  readonly #doc: Document;
  #log: SessionLog | null = null;
  /** An unfinished log of an earlier page, offered for saving. */
  #previous: LogData | null = null;
  #storeScheduled = false;
  readonly #menus = new HostMessage("menus");

  constructor(
    readonly element: HTMLElement,
    readonly session: Session,
    readonly text: HTMLElement,
    readonly files: FileService,
    readonly documents: Documents,
    readonly panes: Panes,
  ) {
    const doc = (this.#doc = element.ownerDocument);
    this.settings = new SettingsDialog(text, session, !inNativeHost());

    const top = doc.createElement("div");
    top.className = "menu-top";
    const bottom = doc.createElement("div");
    bottom.className = "menu-bottom";
    this.buttons = {
      new: this.#button("new", "New", "New", () => documents.newInNewTab()),
      open: this.#button("open", "Open", "Open", () => void documents.open()),
      save: this.#button("save", "Save", "Save", () => void documents.save()),
      export: this.#button("export", "Export", "Export: Quorel, PDF, Word and HTML", () => void documents.exportAll()),
      pdf: this.#button("pdf", "PDF", "Export PDF", () => void documents.exportPdf()),
      view: this.#button("viewWrite", "View", "View: Write", (event) => this.toggleViewMenu(event)),
      settings: this.#button("settings", "Settings", "Settings", () => this.settings.open()),
      debug: this.#button("debug", "Debug", "Debug mode", () => this.setDebug(!this.debug)),
      log: this.#button("log", "Log", LOG_TIP, () => void this.saveLog()),
    };
    this.buttons.view.setAttribute("aria-haspopup", "menu");
    this.buttons.view.setAttribute("aria-expanded", "false");
    this.buttons.debug.setAttribute("aria-pressed", "false");
    this.buttons.log.hidden = true;
    const b = this.buttons;
    top.append(b.new, b.open, b.save, b.export, b.pdf, b.view);
    bottom.append(b.settings, b.debug, b.log);

    this.width = this.#slider("Page width", MIN_WIDTH, FILL_STOP, 20);
    this.zoom = this.#slider("Editor text zoom", 50, 300, 10);
    this.viewMenu = this.#buildViewMenu();
    element.append(top, bottom, this.viewMenu);

    this.#enable();
    onLookChange(() => this.#enable());
    panes.onChange((visible) => {
      if (!visible && (this.view === "side" || this.view === "preview")) this.show("write");
    });
    session.onCommand((command) => {
      if (this.debug) this.check(command.name);
    });

    this.show("write");
    this.setPageView(readPageView(), false);
    void this.#offerPreviousLog();
  }

  // The native host's menu bar.

  /** Carries out an action of the host's menu bar; then the host hears of any change of the menu state. */
  act(action: unknown, arg?: unknown): void {
    const later = this.#act(action, arg);
    this.tellMac();
    if (later) void later.catch((error: unknown) => console.error(error)).finally(() => this.tellMac());
  }

  #act(action: unknown, arg: unknown): Promise<unknown> | void {
    switch (action) {
      case "export":
        return this.documents.exportAll();
      case "exportPdf":
        return this.documents.exportPdf();
      case "documentSettings":
        this.settings.open();
        return;
      case "view":
        if (VIEWS.some((v) => v.id === arg)) this.setView(arg as ViewId);
        return;
      case "debug":
        this.setDebug(!this.debug);
        return;
      case "saveLog":
        return this.saveLog();
      case "execute": {
        const command = commandOf(arg);
        if (!command) return;
        try {
          runCommand(this.session, command);
        } catch (error) {
          // A failing command is rolled back whole.
          console.error(error);
        }
        this.text.focus();
        return;
      }
      case "settings":
        // The host keeps the user's settings: they are applied, never stored here.
        this.settings.update(normalizeSettings(arg), false);
        return;
    }
    if (typeof action === "string" && PAGE_VIEW_STEPS.includes(action)) {
      this.setPageView(stepPageView(this.pageView, action as PageViewStep));
    }
  }

  /** The computed colours of the strip's theme properties. */
  menuColors(): MenuColors {
    const colors = {} as MenuColors;
    for (const [name, property] of MENU_COLORS) colors[name] = propertyColor(this.#doc, property);
    return colors;
  }

  /** Sends the host the menu state when it differs from the last one sent. */
  tellMac(): void {
    if (!inNativeHost()) return;
    const output = activeTemplate().output;
    this.#menus.send({
      view: this.view,
      preview: output?.compiler !== undefined,
      export: output !== undefined,
      documentSettings: this.settings.forDocument,
      width: this.pageView.width,
      zoom: this.pageView.size,
      debug: this.debug,
      log: !this.buttons.log.hidden,
      themes: THEMES.map(({ id, label }) => ({ id, label })),
      caret: propertyColor(this.#doc, "--caret"),
      desk: propertyColor(this.#doc, "--ui-desk"),
      icons: { ...sideMenuIcons },
      colors: this.menuColors(),
    });
  }

  // Buttons.

  #button(icon: SideMenuIcon, label: string, tip: string, action: (event: MouseEvent) => void): HTMLButtonElement {
    const doc = this.#doc;
    const button = doc.createElement("button");
    button.type = "button";
    button.className = `menu-button ${label.toLowerCase()}`;
    const picture = doc.createElement("span");
    picture.className = "icon";
    picture.innerHTML = sideMenuIcons[icon];
    const name = doc.createElement("span");
    name.className = "label";
    name.textContent = label;
    button.append(picture, name);
    this.#tip(button, tip);
    // The focus stays in the text.
    button.addEventListener("mousedown", (event) => event.preventDefault());
    button.addEventListener("click", action);
    return button;
  }

  #tip(button: HTMLButtonElement, tip: string): void {
    button.title = tip;
    button.setAttribute("aria-label", tip);
  }

  #setIcon(button: HTMLButtonElement, icon: SideMenuIcon): void {
    const picture = button.querySelector(".icon");
    if (picture) picture.innerHTML = sideMenuIcons[icon];
  }

  /** Export needs an output; the PDF, Side by side and Preview need its compiler. */
  #enable(): void {
    const output = activeTemplate().output;
    const compiler = output?.compiler !== undefined;
    this.buttons.export.disabled = output === undefined;
    this.buttons.pdf.disabled = !compiler;
    for (const id of ["side", "preview"] as const) {
      const item = this.viewItems.get(id);
      if (item) item.disabled = !compiler;
    }
    this.tellMac();
  }

  // The View menu.

  #buildViewMenu(): HTMLDivElement {
    const doc = this.#doc;
    const menu = doc.createElement("div");
    menu.className = "view-menu";
    menu.setAttribute("role", "menu");
    menu.setAttribute("aria-label", "View");
    menu.hidden = true;

    const head = doc.createElement("div");
    head.className = "view-menu-head";
    const title = doc.createElement("span");
    title.textContent = "View";
    const close = doc.createElement("button");
    close.type = "button";
    close.className = "close";
    close.textContent = "×";
    close.title = "Close";
    close.setAttribute("aria-label", "Close");
    close.addEventListener("click", () => this.closeViewMenu());
    head.append(title, close);
    menu.append(head);

    for (const entry of VIEWS) {
      const item = doc.createElement("button");
      item.type = "button";
      item.className = "view-item";
      item.dataset.view = entry.id;
      item.setAttribute("role", "menuitemradio");
      item.setAttribute("aria-checked", "false");
      const picture = doc.createElement("span");
      picture.className = "icon";
      picture.innerHTML = sideMenuIcons[entry.icon];
      const words = doc.createElement("span");
      words.className = "words";
      const name = doc.createElement("span");
      name.className = "name";
      name.textContent = entry.name;
      const shows = doc.createElement("span");
      shows.className = "shows";
      shows.textContent = entry.shows;
      words.append(name, shows);
      item.append(picture, words);
      item.addEventListener("mousedown", (event) => event.preventDefault());
      item.addEventListener("click", () => this.setView(entry.id));
      this.viewItems.set(entry.id, item);
      menu.append(item);
    }
    menu.append(this.pageControls());

    // Any click outside the menu (the View button toggles it itself) and Escape close it.
    doc.addEventListener("click", (event) => {
      if (menu.hidden) return;
      const target = event.target as Node | null;
      if (target && (menu.contains(target) || this.buttons.view.contains(target))) return;
      this.closeViewMenu(false);
    });
    doc.addEventListener("keydown", (event) => {
      if (event.key === "Escape" && !menu.hidden) {
        event.preventDefault();
        this.closeViewMenu();
      }
    });
    return menu;
  }

  /** The page width and zoom sliders. */
  pageControls(): HTMLElement {
    const box = this.#doc.createElement("div");
    box.className = "page-controls";
    const { width, zoom } = this;
    width.input.addEventListener("input", () => {
      const w = Number(width.input.value);
      this.setPageView({ ...this.pageView, width: w >= FILL_STOP ? null : w });
    });
    width.input.addEventListener("dblclick", () => this.setPageView({ ...this.pageView, width: DEFAULT_WIDTH }));
    zoom.input.addEventListener("input", () => this.setPageView({ ...this.pageView, size: Number(zoom.input.value) / 100 }));
    zoom.input.addEventListener("dblclick", () => this.setPageView({ ...this.pageView, size: 1 }));
    const hint = this.#doc.createElement("small");
    hint.id = "editor-text-zoom-hint";
    hint.textContent = ZOOM_HINT;
    zoom.input.setAttribute("aria-describedby", hint.id);
    box.append(width.input.parentElement as HTMLElement, zoom.input.parentElement as HTMLElement, hint);
    return box;
  }

  #slider(label: string, min: number, max: number, step: number): Slider {
    const doc = this.#doc;
    const id = label.toLowerCase().replaceAll(" ", "-");
    const row = doc.createElement("div");
    row.className = "slider";
    const name = doc.createElement("label");
    name.htmlFor = id;
    name.textContent = label;
    const value = doc.createElement("output");
    value.setAttribute("for", id);
    const input = doc.createElement("input");
    input.type = "range";
    input.id = id;
    input.min = String(min);
    input.max = String(max);
    input.step = String(step);
    const line = doc.createElement("div");
    line.className = "slider-head";
    line.append(name, value);
    row.append(line, input);
    return { input, value };
  }

  /** Opens the View menu beside the View button, or closes it. */
  toggleViewMenu(_event?: MouseEvent): void {
    if (!this.viewMenu.hidden) {
      this.closeViewMenu();
      return;
    }
    const box = this.buttons.view.getBoundingClientRect();
    this.viewMenu.style.left = `${box.right + 4}px`;
    this.viewMenu.style.top = `${box.top}px`;
    this.viewMenu.hidden = false;
    this.buttons.view.setAttribute("aria-expanded", "true");
  }

  /** Hides the View menu; the focus goes back to the text unless the click went elsewhere. */
  closeViewMenu(refocus = true): void {
    if (this.viewMenu.hidden) return;
    this.viewMenu.hidden = true;
    this.buttons.view.setAttribute("aria-expanded", "false");
    if (refocus) this.text.focus();
  }

  // The page view.

  setPageView(view: PageView, store = true): void {
    this.pageView = { width: view.width, size: view.size };
    const { width, size } = this.pageView;
    this.text.style.setProperty("--zoom", String(size));
    this.text.style.setProperty("--page-max", width === null ? "none" : `${width / size}px`);
    this.#doc.documentElement.style.setProperty("--page-width", width === null ? "100vw" : `${width}px`);
    this.width.input.value = String(width ?? FILL_STOP);
    this.zoom.input.value = String(Math.round(size * 100));
    this.width.value.textContent = width === null ? "Fill" : `${width} px`;
    this.zoom.value.textContent = `${Math.round(size * 100)} %`;
    if (store) writeKey(PAGE_KEY, JSON.stringify(this.pageView));
    this.tellMac();
  }

  // Views.

  /** Arranges the page for a view without recording it. */
  show(id: ViewId): void {
    const entry = viewEntry(id);
    this.view = entry.id;
    const button = this.buttons.view;
    this.#setIcon(button, entry.icon);
    this.#tip(button, `View: ${entry.name}`);
    for (const [view, item] of this.viewItems) item.setAttribute("aria-checked", String(view === entry.id));

    this.#disableSlider(this.width, entry.id === "side");
    this.#disableSlider(this.zoom, entry.id === "preview");

    const app = this.#app();
    app?.classList.toggle("side", entry.id === "side");
    app?.classList.toggle("preview-view", entry.id === "preview");
    app?.classList.toggle("no-outline", entry.id !== "write");

    this.panes.setOnly(entry.id === "preview");
    this.panes.setVisible(entry.id === "side" || entry.id === "preview");
    this.tellMac();
  }

  #disableSlider(slider: Slider, disabled: boolean): void {
    slider.input.disabled = disabled;
    slider.value.hidden = disabled;
  }

  #app(): HTMLElement | null {
    return this.element.parentElement ?? this.#doc.getElementById("app");
  }

  /** Shows a view and records it: only Focus survives a reload. */
  setView(id: ViewId): void {
    this.show(id);
    writeKey(ZEN_KEY, null);
    writeKey(VIEW_KEY, id === "focus" ? "focus" : null);
  }

  /** Switches to Focus when it was the recorded view. */
  restoreView(): void {
    const zen = readKey(ZEN_KEY);
    if (readKey(VIEW_KEY) === "focus" || (zen !== null && ZEN_VALUES.includes(zen))) this.show("focus");
  }

  // Debug mode.

  setDebug(on: boolean): void {
    if (on === this.debug) return;
    this.debug = on;
    this.buttons.debug.setAttribute("aria-pressed", String(on));
    if (on) {
      this.text.setAttribute("data-debug", "");
      setRepairObserver((violation) => console.debug(`repair: ${violation.rule} at ${violation.path}`));
      this.startLog();
      this.check("debug");
      this.tellMac();
      return;
    }
    this.text.removeAttribute("data-debug");
    setRepairObserver(null);
    const log = this.#log;
    this.#log = null;
    this.session.log = null;
    this.buttons.log.hidden = true;
    if (log) void writeStoredLog({ data: log.data, finished: true });
    this.tellMac();
  }

  /** A fresh log from the document as it is now (after every load while debug mode is on). */
  startLog(): void {
    if (!this.debug) return;
    const log = new SessionLog(this.session);
    log.onRecord = () => this.store();
    this.#log = log;
    this.session.log = log;
    this.#previous = null;
    this.buttons.log.hidden = false;
    this.#tip(this.buttons.log, LOG_TIP);
    this.store();
    this.tellMac();
  }

  /** Writes the running log at the next frame, once however many commands come before it. */
  store(): void {
    if (this.#storeScheduled || !hasIndexedDb()) return;
    this.#storeScheduled = true;
    const view = this.#doc.defaultView;
    const later = view?.requestAnimationFrame?.bind(view) ?? ((f: () => void) => setTimeout(f, 16));
    later(() => {
      this.#storeScheduled = false;
      // A log that was ended in between is already stored as finished.
      const log = this.#log;
      if (log) void writeStoredLog({ data: log.data, finished: false });
    });
  }

  /** Saves the running log, or else the unfinished one of an earlier page. */
  async saveLog(): Promise<void> {
    const previous = this.#log === null ? this.#previous : null;
    const data = this.#log?.data ?? previous;
    if (!data) return;
    const blob = new Blob([logText(data)], { type: "application/json" });
    let saved;
    try {
      saved = await this.files.save(logFileName(new Date(data.meta.date)), blob);
    } catch (error) {
      window.alert(`The log could not be saved: ${error instanceof Error ? error.message : String(error)}`);
      return;
    }
    if (!saved || !previous || this.#previous !== previous) return;
    this.#previous = null;
    this.buttons.log.hidden = true;
    this.tellMac();
    await writeStoredLog({ data: previous, finished: true });
  }

  /** Reports what repair would change in the document, and a selection outside it. */
  check(name: string): void {
    const editor = this.session.editor;
    const root = editor.root;
    const s = editor.selection;
    const inside = s === null || (root.contains(s.anchor.node) && root.contains(s.focus.node));
    for (const violation of validate(root, inside ? s : null)) {
      console.error(`invalid document after ${name}: ${violation.rule} at ${violation.path}`);
    }
    if (!inside) console.error(`after ${name}, the selection points to a node outside the document`);
  }

  /** At start: an unfinished log of a closed page is offered for saving. */
  async #offerPreviousLog(): Promise<void> {
    const stored = await readStoredLog();
    if (!stored || stored.finished || this.debug || this.#log) return;
    this.#previous = stored.data;
    this.buttons.log.hidden = false;
    this.#tip(this.buttons.log, PREVIOUS_LOG_TIP);
    this.tellMac();
  }
}
