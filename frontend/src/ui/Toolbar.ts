// The toolbar above the panes: undo and redo, the formats with their palettes,
// the More menu and the link panel, alignment and position, the Insert menu with
// its pickers, the Table menu, the Draw switch, the style menu and the element
// chain. It is built once from the loaded template; after every command it only
// shows, hides, enables and ticks. Every control runs one command record and
// gives the focus back to the text.
import { referenceLine, type BibEntry } from "../bib/bibtex";
import { bibliographyEntries } from "../bib/citations";
import type { CommandRecord, Session } from "../editor/commands";
import { PICTURE_TYPES } from "../editor/clipboard";
import { canConvert } from "../editor/convert";
import type { ElementClass } from "../editor/element";
import { referenceTargets, type ReferenceForm } from "../editor/ids";
import { elementPath } from "../editor/position";
import { classFor, classOf, loadedTemplate, templateClasses } from "../editor/registry";
import { editingState, insertableKinds, linkAtSelection, type EditingState } from "../editor/state";
import type { FormatEntry } from "../editor/template";
import { bytesToBase64 } from "../output/media";
import { inNativeHost } from "../shell/bridge";
import { callHost, type FileService } from "../shell/files";
import { HostMessage, commandOf, hexColor, isRecord } from "../shell/nativeHost";
import { isApplePlatform } from "../view/input";
import { toolbarIcons, type ToolbarIcon } from "./icons/toolbar";
import { normalizeLinkAddress } from "./linkAddress";
import { APPEARANCE_EVENT } from "./settings";
import { REFERENCE_FORMS, toolbarModel, type ShortcutTexts, type ToolbarContent } from "./toolbarModel";

/** Milliseconds after the last update before the host gets the chain's conversions as they would fare. */
export const COMPUTED_DELAY = 300;

export function shortcutTexts(apple: boolean): ShortcutTexts {
  return apple
    ? { ctrl: "⌘", ctrlAlt: "⌥⌘", ctrlEnter: "⌘↩" }
    : { ctrl: "Ctrl+", ctrlAlt: "Ctrl+Alt+", ctrlEnter: "Ctrl+Enter" };
}

/** The entries whose lower-cased key, a space and label hold every word of the query. */
export function matchingEntries(entries: readonly BibEntry[], query: string): BibEntry[] {
  const words = query.toLowerCase().split(/\s+/).filter((w) => w !== "");
  return entries.filter((entry) => {
    const text = `${entry.key} ${referenceLine(entry)}`.toLowerCase();
    return words.every((w) => text.includes(w));
  });
}

const ALIGN_ITEMS = [
  { value: "left", label: "Align left", icon: "alignLeft" },
  { value: "center", label: "Center", icon: "alignCenter" },
  { value: "right", label: "Align right", icon: "alignRight" },
] as const;

const FLOAT_ITEMS = [
  { value: "here", label: "In the text", icon: "floatHere" },
  { value: "top", label: "Top of page", icon: "floatTop" },
  { value: "bottom", label: "Bottom of page", icon: "floatBottom" },
  { value: "auto", label: "Top or bottom", icon: "floatAuto" },
] as const;

const GRID_SIZE = 8;
const LONE_MODIFIERS = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "OS", "CapsLock", "Fn"]);

type Kind = "menuitem" | "menuitemcheckbox" | "menuitemradio";

interface MoreItem {
  button: HTMLButtonElement;
  /** The format class it applies; null for the link item. */
  cls: string | null;
}

interface InsertItem {
  button: HTMLButtonElement;
  cls: ElementClass;
}

interface RadioItem {
  button: HTMLButtonElement;
  value: string;
}

interface TableItem {
  button: HTMLButtonElement;
  update: (table: EditingState["table"]) => void;
}

// The toolbar updates after every key typed: it writes only what changed.
function show(el: HTMLElement | null, shown: boolean): void {
  if (el && el.hidden === shown) el.hidden = !shown;
}

function enable(button: HTMLButtonElement, enabled: boolean): void {
  if (button.disabled === enabled) button.disabled = !enabled;
}

function mark(el: Element, name: string, on: boolean): void {
  const value = String(on);
  if (el.getAttribute(name) !== value) el.setAttribute(name, value);
}

export class Toolbar {
  /** The form of new references; it lasts as long as the page. */
  referenceForm: ReferenceForm = "full";
  state: EditingState;
  readonly mac: boolean;
  readonly texts: ShortcutTexts;

  undoButton!: HTMLButtonElement;
  redoButton!: HTMLButtonElement;
  formatGroup: HTMLDivElement | null = null;
  readonly formatButtons: { button: HTMLButtonElement; cls: string }[] = [];
  colorButton: HTMLButtonElement | null = null;
  colorPalette: HTMLDivElement | null = null;
  /** The colour palette's buttons, each drawn in its format's colour. */
  readonly colorSwatches: { button: HTMLButtonElement; cls: string }[] = [];
  fontButton: HTMLButtonElement | null = null;
  fontPalette: HTMLDivElement | null = null;
  moreButton: HTMLButtonElement | null = null;
  moreMenu: HTMLDivElement | null = null;
  readonly moreItems: MoreItem[] = [];
  linkItem: HTMLButtonElement | null = null;
  linkPanel: HTMLFormElement | null = null;
  linkInput: HTMLInputElement | null = null;
  linkRemove: HTMLButtonElement | null = null;
  alignGroup: HTMLDivElement | null = null;
  alignButton: HTMLButtonElement | null = null;
  alignMenu: HTMLDivElement | null = null;
  readonly alignItems: RadioItem[] = [];
  floatGroup: HTMLDivElement | null = null;
  floatButton: HTMLButtonElement | null = null;
  floatMenu: HTMLDivElement | null = null;
  readonly floatItems: RadioItem[] = [];
  insertButton: HTMLButtonElement | null = null;
  insertMenu: HTMLDivElement | null = null;
  readonly insertItems: InsertItem[] = [];
  /** True while the Insert menu shows one of its views instead of the item list. */
  insertView = false;
  tableGroup: HTMLDivElement | null = null;
  tableButton: HTMLButtonElement | null = null;
  tableMenu: HTMLDivElement | null = null;
  readonly tableItems: TableItem[] = [];
  drawButton: HTMLButtonElement | null = null;
  styleButton: HTMLButtonElement | null = null;
  styleMenu: HTMLDivElement | null = null;
  readonly styleItems: RadioItem[] = [];
  readonly chain: HTMLElement;
  readonly chainMenu: HTMLDivElement;

  readonly #doc: Document;
  /** Every menu (the link panel counts as one), with the control that opened it. */
  readonly #menus = new Map<HTMLElement, HTMLElement | null>();
  readonly #palettes: HTMLElement[] = [];
  #chainKey: readonly Element[] = [];
  readonly #message = new HostMessage("toolbar");
  /** The last model sent at once after an update, before its conversions were computed. */
  #lastQuick: string | undefined;
  #computedTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    readonly element: HTMLElement,
    readonly session: Session,
    readonly run: (command: CommandRecord) => void,
    readonly back: () => void,
    readonly files: FileService,
    mac: boolean = isApplePlatform(typeof navigator !== "undefined" ? navigator.platform : ""),
  ) {
    this.#doc = element.ownerDocument;
    this.mac = mac;
    this.texts = shortcutTexts(mac);
    element.classList.add("toolbar");
    element.setAttribute("role", "toolbar");
    this.state = editingState(session);

    this.#buildHistory();
    this.#buildFormats();
    this.#buildAlignment();
    this.#buildPosition();
    this.#buildInsert();
    this.#buildTable();
    this.#buildDraw();
    this.#buildStyle();
    this.chain = this.#el("nav", "chain");
    this.chain.setAttribute("aria-label", "Element");
    this.chainMenu = this.#menu("chain-menu");
    this.chainMenu.setAttribute("aria-label", "Convert");
    element.append(this.chain, this.chainMenu);
    this.#menus.set(this.chainMenu, null);

    const win = this.#doc.defaultView;
    win?.addEventListener("keydown", (event) => this.insertKeys(event), true);
    this.#doc.addEventListener("mousedown", (event) => this.#pressElsewhere(event), true);
    session.onCommand(() => this.update());
    // The colour items the host shows are the theme's: another theme, other colours.
    this.#doc.addEventListener(APPEARANCE_EVENT, () => this.tellMac());
    this.update();
  }

  // Building.

  #el<K extends keyof HTMLElementTagNameMap>(tag: K, className = "", text = ""): HTMLElementTagNameMap[K] {
    const el = this.#doc.createElement(tag);
    if (className) el.className = className;
    if (text) el.textContent = text;
    return el;
  }

  #group(name: string): HTMLDivElement {
    const group = this.#el("div", `group ${name}`);
    this.element.append(group);
    return group;
  }

  /** A toolbar button: it never takes the focus from the text; its tooltip is its accessible name. */
  #button(content: string | Node[], tooltip: string, onPress: () => void, className = ""): HTMLButtonElement {
    const button = this.#el("button", className);
    button.type = "button";
    if (typeof content === "string") button.textContent = content;
    else button.append(...content);
    if (tooltip) {
      button.title = tooltip;
      button.setAttribute("aria-label", tooltip);
    }
    button.addEventListener("mousedown", (event) => event.preventDefault());
    button.addEventListener("click", () => {
      if (!button.disabled) onPress();
    });
    return button;
  }

  #icon(name: ToolbarIcon): HTMLSpanElement {
    const span = this.#el("span", "icon");
    span.innerHTML = toolbarIcons[name];
    return span;
  }

  /** The picture an element class declares. */
  #elementIcon(cls: ElementClass | null): HTMLSpanElement {
    const span = this.#el("span", "icon");
    if (cls?.icon) span.innerHTML = cls.icon;
    return span;
  }

  #menu(name: string): HTMLDivElement {
    const menu = this.#el("div", `convert-menu ${name}`);
    menu.setAttribute("role", "menu");
    menu.hidden = true;
    return menu;
  }

  /** A button and the menu it opens, under it. */
  #menuButton(group: HTMLElement, content: string | Node[], tooltip: string, name: string): [HTMLButtonElement, HTMLDivElement] {
    const anchor = this.#el("div", "anchor");
    const menu = this.#menu(name);
    const button = this.#button(content, tooltip, () => this.#toggleMenu(menu));
    button.setAttribute("aria-haspopup", "menu");
    button.setAttribute("aria-expanded", "false");
    anchor.append(button, menu);
    group.append(anchor);
    this.#menus.set(menu, button);
    return [button, menu];
  }

  /** A menu item: an optional picture or mark, its label and, at the right, its shortcut text. */
  #item(kind: Kind, label: string, onChoose: () => void, shortcut = "", lead: Node | null = null): HTMLButtonElement {
    const button = this.#el("button", "item");
    button.type = "button";
    button.setAttribute("role", kind);
    if (kind !== "menuitem") button.setAttribute("aria-checked", "false");
    if (lead) button.append(lead);
    button.append(this.#el("span", "label", label));
    if (shortcut) button.append(this.#el("span", "shortcut", shortcut));
    button.addEventListener("mousedown", (event) => event.preventDefault());
    button.addEventListener("click", () => {
      if (!button.disabled) onChoose();
    });
    return button;
  }

  #buildHistory(): void {
    const group = this.#group("history");
    const c = this.texts.ctrl;
    this.undoButton = this.#button([this.#icon("undo")], `Undo (${c}Z)`, () => this.act({ name: "undo" }));
    this.redoButton = this.#button([this.#icon("redo")], `Redo (${c}⇧Z)`, () => this.act({ name: "redo" }));
    group.append(this.undoButton, this.redoButton);
  }

  #buildFormats(): void {
    const template = loadedTemplate();
    const formats = template.formats;
    const ofGroup = (group: string): FormatEntry[] => formats.filter((f) => f.group === group);
    const group = this.#el("div", "group formats");
    const c = this.texts.ctrl;

    for (const [name, mark, title, key] of [
      ["bold", "B", "Bold", "B"],
      ["italic", "I", "Italic", "I"],
      ["underline", "U", "Underline", "U"],
    ] as const) {
      const format = ofGroup(name)[0];
      if (!format) continue;
      const button = this.#button(mark, `${title} (${c}${key})`, () => this.act({ name: "applyFormat", arg: { class: format.class } }), name);
      button.dataset.format = format.class;
      button.setAttribute("aria-pressed", "false");
      group.append(button);
      this.formatButtons.push({ button, cls: format.class });
    }

    const colors = ofGroup("color");
    if (colors.length > 0) {
      const anchor = this.#el("div", "anchor");
      const palette = this.#el("div", "palette color-palette");
      palette.hidden = true;
      for (const format of colors) {
        const swatch = this.#button("A", format.class, () => this.act({ name: "applyFormat", arg: { class: format.class } }));
        swatch.style.color = `var(--${format.class}, ${format.class.replace(/^color-/, "")})`;
        palette.append(swatch);
        this.colorSwatches.push({ button: swatch, cls: format.class });
      }
      palette.append(this.#button("✕", "No color", () => this.act({ name: "applyFormat", arg: { group: "color" } })));
      this.colorButton = this.#button("A", "Color", () => this.#togglePalette(palette), "color");
      this.colorPalette = palette;
      this.#palettes.push(palette);
      anchor.append(this.colorButton, palette);
      group.append(anchor);
    }

    const fonts = ofGroup("font");
    if (template.fonts && fonts.length > 0) {
      const fontList = template.fonts.fontList;
      const anchor = this.#el("div", "anchor");
      const palette = this.#el("div", "palette font-palette");
      palette.hidden = true;
      for (const format of fonts) {
        const font = fontList.find((f) => `font-${f.id}` === format.class);
        const button = this.#button(font?.label ?? format.class, font?.label ?? format.class, () =>
          this.act({ name: "applyFormat", arg: { class: format.class } }),
        );
        if (font) button.style.fontFamily = [...font.families.map((f) => JSON.stringify(f)), font.generic].join(", ");
        palette.append(button);
      }
      palette.append(this.#button("No font", "No font", () => this.act({ name: "applyFormat", arg: { group: "font" } })));
      this.fontButton = this.#button("Aa", "Font", () => this.#togglePalette(palette), "font");
      this.fontPalette = palette;
      this.#palettes.push(palette);
      anchor.append(this.fontButton, palette);
      group.append(anchor);
    }

    this.#buildMore(group, formats);
    if (group.childElementCount > 0) {
      this.element.append(group);
      this.formatGroup = group;
    }
  }

  #buildMore(group: HTMLDivElement, formats: readonly FormatEntry[]): void {
    const c = this.texts.ctrl;
    const ofGroup = (name: string): FormatEntry[] => formats.filter((f) => f.group === name);
    const pick = (list: FormatEntry[], word: string, index: number): FormatEntry | undefined =>
      list.find((f) => f.class.includes(word)) ?? list[index];
    const mark = (text: string, style: Partial<CSSStyleDeclaration>): HTMLSpanElement => {
      const span = this.#el("span", "mark", text);
      Object.assign(span.style, style);
      return span;
    };
    const scripts = ofGroup("script");
    const sizes = ofGroup("size");
    const rows: { format: FormatEntry | undefined; label: string; mark: HTMLElement; shortcut?: string }[] = [
      { format: ofGroup("strike")[0], label: "Strikethrough", mark: mark("S", { textDecoration: "line-through" }) },
      { format: pick(scripts, "sub", 0), label: "Subscript", mark: mark("x₂", {}) },
      { format: pick(scripts, "super", 1), label: "Superscript", mark: mark("x²", {}) },
      { format: ofGroup("code")[0], label: "Code", mark: mark("</>", { fontFamily: "monospace" }), shortcut: `${c}E` },
      {
        format: ofGroup("highlight")[0],
        label: "Highlight",
        mark: mark("H", { background: "var(--highlight-bg, #fff176)" }),
      },
      { format: ofGroup("smallcaps")[0], label: "Small capitals", mark: mark("Sc", { fontVariant: "small-caps" }) },
      { format: pick(sizes, "larger", 0), label: "Larger", mark: mark("A", { fontSize: "1.2em" }) },
      { format: pick(sizes, "smaller", 1), label: "Smaller", mark: mark("A", { fontSize: "0.8em" }) },
    ];
    const hasLink = ofGroup("link").length > 0;
    if (!hasLink && rows.every((r) => !r.format)) return;

    const [button, menu] = this.#menuButton(group, "+", "More formats", "more-menu");
    this.moreButton = button;
    this.moreMenu = menu;
    button.setAttribute("aria-pressed", "false");
    if (hasLink) {
      const link = this.#item(
        "menuitemcheckbox",
        "Link…",
        () => {
          this.#close(menu);
          this.toggleLinkPanel();
        },
        `${c}K`,
        this.#markIcon("link"),
      );
      this.linkItem = link;
      menu.append(link);
      this.moreItems.push({ button: link, cls: null });
      this.#buildLinkPanel(button.parentElement as HTMLElement);
    }
    for (const row of rows) {
      const format = row.format;
      if (!format) continue;
      const item = this.#item(
        "menuitemcheckbox",
        row.label,
        () => this.act({ name: "applyFormat", arg: { class: format.class } }),
        row.shortcut,
        row.mark,
      );
      item.dataset.format = format.class;
      menu.append(item);
      this.moreItems.push({ button: item, cls: format.class });
    }
  }

  #markIcon(name: ToolbarIcon): HTMLSpanElement {
    const icon = this.#icon(name);
    icon.classList.add("mark");
    return icon;
  }

  #buildLinkPanel(anchor: HTMLElement): void {
    const panel = this.#el("form", "palette link-panel");
    panel.hidden = true;
    const input = this.#el("input");
    input.type = "text";
    input.placeholder = "https://… or an email address";
    input.setAttribute("aria-label", "Address of the link");
    input.spellcheck = false;
    const apply = this.#el("button", "apply", "Apply");
    apply.type = "submit";
    const remove = this.#el("button", "remove", "Remove");
    remove.type = "button";
    panel.append(input, apply, remove);
    panel.addEventListener("submit", (event) => {
      event.preventDefault();
      const address = normalizeLinkAddress(input.value);
      this.#close(panel);
      this.act(
        address === ""
          ? { name: "applyFormat", arg: { group: "link" } }
          : { name: "applyFormat", arg: { class: "link", value: address } },
      );
    });
    remove.addEventListener("click", () => {
      this.#close(panel);
      this.act({ name: "applyFormat", arg: { group: "link" } });
    });
    anchor.append(panel);
    this.linkPanel = panel;
    this.linkInput = input;
    this.linkRemove = remove;
    this.#menus.set(panel, null);
  }

  #radioMenu(
    group: HTMLElement,
    tooltip: string,
    name: string,
    items: readonly { value: string; label: string }[],
    list: RadioItem[],
    choose: (value: string) => void,
  ): [HTMLButtonElement, HTMLDivElement] {
    const [button, menu] = this.#menuButton(group, [], tooltip, name);
    for (const entry of items) {
      const item = this.#item("menuitemradio", entry.label, () => choose(entry.value));
      menu.append(item);
      list.push({ button: item, value: entry.value });
    }
    return [button, menu];
  }

  #buildAlignment(): void {
    if (!templateClasses().some((c) => c.alignable)) return;
    const group = this.#group("align");
    [this.alignButton, this.alignMenu] = this.#radioMenu(group, "Alignment", "align-menu", ALIGN_ITEMS, this.alignItems, (value) =>
      this.act({ name: "align", arg: value }),
    );
    this.alignGroup = group;
  }

  #buildPosition(): void {
    if (!templateClasses().some((c) => c.floatable)) return;
    const group = this.#group("float");
    [this.floatButton, this.floatMenu] = this.#radioMenu(group, "Position", "float-menu", FLOAT_ITEMS, this.floatItems, (value) =>
      this.act({ name: "float", arg: value }),
    );
    this.floatGroup = group;
  }

  #buildInsert(): void {
    const kinds = insertableKinds();
    if (kinds.length === 0) return;
    const group = this.#group("insert");
    const [button, menu] = this.#menuButton(
      group,
      "Insert ▾",
      `Insert (${this.texts.ctrlEnter}, then the letter of the element)`,
      "insert-menu",
    );
    button.setAttribute("aria-label", "Insert");
    this.insertButton = button;
    this.insertMenu = menu;
    for (const cls of kinds) {
      const more = cls.insertFrom !== null || cls.grid !== null ? "…" : "";
      const item = this.#item(
        "menuitem",
        (cls.insertLabel ?? cls.label) + more,
        () => this.#chooseInsert(cls),
        (cls.insertShortcut ?? "").toUpperCase(),
        this.#elementIcon(cls),
      );
      item.dataset.tag = cls.tag;
      this.insertItems.push({ button: item, cls });
    }
    menu.append(...this.insertItems.map((i) => i.button));
  }

  #buildTable(): void {
    if (!templateClasses().some((c) => c.grid !== null)) return;
    const group = this.#group("grid-group");
    const [button, menu] = this.#menuButton(group, "Table ▾", "Table", "table-menu");
    this.tableGroup = group;
    this.tableButton = button;
    this.tableMenu = menu;
    type Row = [Kind, string, CommandRecord, (t: EditingState["table"], b: HTMLButtonElement) => void];
    const check = (on: (t: EditingState["table"]) => boolean) => (t: EditingState["table"], b: HTMLButtonElement) =>
      mark(b, "aria-checked", on(t));
    const enabled = (on: (t: EditingState["table"]) => boolean) => (t: EditingState["table"], b: HTMLButtonElement) =>
      enable(b, on(t));
    const always = (): void => undefined;
    const rows: Row[] = [
      [
        "menuitemcheckbox",
        "Header row",
        { name: "toggleHeader" },
        (t, b) => {
          show(b, t.header !== null);
          mark(b, "aria-checked", t.header === true);
        },
      ],
      ["menuitemcheckbox", "Line above", { name: "toggleLine", arg: "above" }, check((t) => t.lineAbove)],
      ["menuitemcheckbox", "Line below", { name: "toggleLine", arg: "below" }, check((t) => t.lineBelow)],
      ["menuitem", "Insert row above", { name: "insertRow", arg: "above" }, always],
      ["menuitem", "Insert row below", { name: "insertRow", arg: "below" }, always],
      ["menuitem", "Insert column left", { name: "insertColumn", arg: "left" }, always],
      ["menuitem", "Insert column right", { name: "insertColumn", arg: "right" }, always],
      ["menuitem", "Delete row", { name: "deleteRow" }, always],
      ["menuitem", "Delete column", { name: "deleteColumn" }, always],
      ["menuitem", "Merge cells", { name: "mergeCells" }, enabled((t) => t.merge)],
      ["menuitem", "Merge with the cell below", { name: "mergeCells", arg: "down" }, enabled((t) => t.mergeDown)],
      ["menuitem", "Split cell", { name: "splitCell" }, enabled((t) => t.split)],
    ];
    for (const [kind, label, command, update] of rows) {
      const item = this.#item(kind, label, () => this.act(command));
      menu.append(item);
      this.tableItems.push({ button: item, update: (t) => update(t, item) });
    }
  }

  #buildDraw(): void {
    if (!templateClasses().some((c) => c.draws)) return;
    const group = this.#group("draw");
    const button = this.#button([this.#icon("drawAll")], "Draw formulas and diagrams", () =>
      this.act({ name: "drawAll", arg: button.getAttribute("aria-pressed") !== "true" }),
    );
    button.setAttribute("aria-pressed", "false");
    group.append(button);
    this.drawButton = button;
  }

  #buildStyle(): void {
    const styles = loadedTemplate().styles ?? [];
    if (styles.length < 2) return;
    const group = this.#group("style");
    const items = styles.map((look) => ({ value: look.name, label: look.label }));
    [this.styleButton, this.styleMenu] = this.#radioMenu(group, "Style", "style-menu", items, this.styleItems, (value) => {
      if (this.styleMenu) this.#close(this.styleMenu);
      this.act({ name: "setAttributes", arg: { attributes: { look: value === styles[0].name ? null : value } } });
    });
  }

  // Menus and palettes.

  #isOpen(el: HTMLElement | null): boolean {
    return el !== null && !el.hidden;
  }

  #open(menu: HTMLElement): void {
    menu.hidden = false;
    this.#menus.get(menu)?.setAttribute("aria-expanded", "true");
  }

  #close(menu: HTMLElement): void {
    if (menu.hidden) return;
    menu.hidden = true;
    this.#menus.get(menu)?.setAttribute("aria-expanded", "false");
    if (menu === this.insertMenu) this.#showInsertList();
  }

  /** Closes every menu and palette but the one given, and the link panel. */
  closeMenus(except: HTMLElement | null = null): void {
    for (const menu of this.#menus.keys()) if (menu !== except) this.#close(menu);
    this.#closePalettes(except);
  }

  #closePalettes(except: HTMLElement | null = null): void {
    for (const palette of this.#palettes) if (palette !== except) palette.hidden = true;
    this.colorButton?.setAttribute("aria-expanded", String(this.#isOpen(this.colorPalette)));
    this.fontButton?.setAttribute("aria-expanded", String(this.#isOpen(this.fontPalette)));
  }

  #toggleMenu(menu: HTMLElement): void {
    if (menu === this.insertMenu) {
      this.openInsertMenu();
      return;
    }
    if (this.#isOpen(menu)) this.#close(menu);
    else {
      this.closeMenus(menu);
      this.#open(menu);
    }
  }

  #togglePalette(palette: HTMLElement): void {
    const opening = palette.hidden;
    this.#closePalettes();
    palette.hidden = !opening;
    this.#closePalettes(palette);
  }

  /** A press outside an open menu (and the control that opened it) closes that menu. */
  #pressElsewhere(event: Event): void {
    const target = event.target as Node | null;
    for (const [menu, opener] of this.#menus) {
      if (menu.hidden || (target && (menu.contains(target) || opener?.contains(target)))) continue;
      this.#close(menu);
    }
  }

  /** Runs an invocation of the toolbar: the palettes close, the command runs, the text gets the focus. */
  act(command: CommandRecord): void {
    this.#closePalettes();
    try {
      this.run(command);
    } catch (error) {
      // A failing command is rolled back whole; the page goes on.
      console.error(error);
    }
    this.back();
  }

  // Updating.

  /** Shows the state after a command: what is shown, enabled, pressed and ticked. */
  update(): void {
    const state = editingState(this.session);
    this.state = state;
    for (const menu of [this.moreMenu, this.alignMenu, this.floatMenu, this.insertMenu, this.chainMenu]) {
      if (menu) this.#close(menu);
    }
    enable(this.undoButton, state.undo);
    enable(this.redoButton, state.redo);

    let formatsShown = false;
    for (const { button, cls } of this.formatButtons) {
      const f = state.formats[cls];
      show(button, f?.shown === true);
      mark(button, "aria-pressed", f?.on === true);
      formatsShown ||= f?.shown === true;
    }
    if (this.colorButton) {
      show(this.colorButton.parentElement, state.color);
      formatsShown ||= state.color;
    }
    if (this.fontButton) {
      show(this.fontButton.parentElement, state.font);
      formatsShown ||= state.font;
    }
    if (this.moreButton) {
      let anyShown = false;
      let anyOn = false;
      for (const { button, cls } of this.moreItems) {
        const shown = cls === null ? state.link.shown : state.formats[cls]?.shown === true;
        const on = cls === null ? state.link.on : state.formats[cls]?.on === true;
        show(button, shown);
        mark(button, "aria-checked", on);
        if (cls === null) enable(button, state.link.enabled);
        anyShown ||= shown;
        anyOn ||= shown && on;
      }
      show(this.moreButton.parentElement, anyShown);
      mark(this.moreButton, "aria-pressed", anyOn);
      formatsShown ||= anyShown;
    }
    show(this.formatGroup, formatsShown);

    this.#showRadio(this.alignGroup, this.alignButton, this.alignItems, state.align, ALIGN_ITEMS);
    this.#showRadio(this.floatGroup, this.floatButton, this.floatItems, state.float, FLOAT_ITEMS);

    if (this.drawButton) {
      enable(this.drawButton, state.draw.enabled);
      mark(this.drawButton, "aria-pressed", state.draw.on);
    }
    if (this.styleButton) {
      const styles = loadedTemplate().styles ?? [];
      const current = styles.find((s) => s.name === state.look) ?? styles[0];
      const label = `${current.label} ▾`;
      if (this.styleButton.textContent !== label) this.styleButton.textContent = label;
      for (const item of this.styleItems) mark(item.button, "aria-checked", item.value === current.name);
    }
    if (this.tableGroup) {
      show(this.tableGroup, state.table.shown);
      if (!state.table.shown && this.tableMenu) this.#close(this.tableMenu);
      for (const item of this.tableItems) item.update(state.table);
    }
    if (this.insertButton) {
      let any = false;
      for (const { button, cls } of this.insertItems) {
        enable(button, state.insert[cls.tag] === true);
        any ||= state.insert[cls.tag] === true;
      }
      enable(this.insertButton, any);
    }
    this.updateChain();
    this.tellMac();
  }

  // The native host's toolbar.

  /**
   * Sends the host the model at once with every conversion enabled, and again
   * once updates have rested for a while, with the conversions computed.
   */
  tellMac(): void {
    if (!inNativeHost()) return;
    const quick = toolbarModel(this.#content(), false);
    const text = JSON.stringify(quick);
    // An update that changed nothing leaves the host with what it has.
    if (text !== this.#lastQuick) this.#message.send({ controls: quick });
    this.#lastQuick = text;
    if (this.#computedTimer !== null) clearTimeout(this.#computedTimer);
    this.#computedTimer = setTimeout(() => {
      this.#computedTimer = null;
      this.#message.send({ controls: toolbarModel(this.#content(), true) });
    }, COMPUTED_DELAY);
  }

  /** What the host's toolbar is made from: the state and the controls this toolbar has. */
  #content(): ToolbarContent {
    const colorOf = (button: HTMLElement): string =>
      hexColor(button.ownerDocument.defaultView?.getComputedStyle(button).color ?? "");
    return {
      state: this.state,
      texts: this.texts,
      editor: this.session.editor,
      referenceForm: this.referenceForm,
      formats: this.formatButtons.map(({ cls }) => cls),
      colors: this.colorButton ? this.colorSwatches.map(({ button, cls }) => ({ cls, color: colorOf(button) })) : null,
      font: this.fontButton !== null,
      more: this.moreButton
        ? this.moreItems.map(({ button, cls }) => ({ cls, label: button.querySelector(".label")?.textContent ?? cls ?? "" }))
        : null,
      align: this.alignButton !== null,
      float: this.floatButton !== null,
      insert: this.insertButton !== null,
      table: this.tableButton !== null,
      draw: this.drawButton !== null,
      style: this.styleButton !== null,
    };
  }

  /** Carries out an action of the host's toolbar; actions it does not know do nothing. */
  macAction(action: unknown, arg: unknown): void {
    switch (action) {
      case "execute": {
        const command = commandOf(arg);
        if (command) this.act(command);
        return;
      }
      case "image":
        void this.pickImage();
        return;
      case "file":
        if (isRecord(arg) && typeof arg.tag === "string") void this.pickFile(arg.tag, typeof arg.accept === "string" ? arg.accept : "");
        return;
      case "link":
        void this.macLink();
        return;
      case "referenceForm":
        if (REFERENCE_FORMS.some((f) => f.form === arg)) {
          this.referenceForm = arg as ReferenceForm;
          this.update();
        }
        return;
    }
  }

  /** Asks the host for the link's address; a cancelled prompt changes nothing. */
  async macLink(): Promise<void> {
    let reply: unknown;
    try {
      reply = await callHost("link", { href: linkAtSelection(this.session) });
    } catch {
      reply = null;
    }
    if (typeof reply !== "string") {
      this.back();
      return;
    }
    const address = normalizeLinkAddress(reply);
    this.act(address === "" ? { name: "applyFormat", arg: { group: "link" } } : { name: "applyFormat", arg: { class: "link", value: address } });
  }

  /** Asks the host for its Insert pop-up menu at the caret: the left and bottom of the selection's first box. */
  macInsertMenu(): void {
    let x = 0;
    let y = 0;
    const selection = this.#doc.getSelection();
    if (selection && selection.rangeCount > 0) {
      const range = selection.getRangeAt(0);
      const box = range.getClientRects()[0] ?? range.getBoundingClientRect();
      x = box.left;
      y = box.bottom;
    }
    callHost("popUp", { id: "insert", x, y }).catch(() => undefined);
  }

  #showRadio(
    group: HTMLElement | null,
    button: HTMLButtonElement | null,
    items: readonly RadioItem[],
    state: { shown: boolean; current: string },
    looks: readonly { value: string; icon: ToolbarIcon }[],
  ): void {
    if (!group || !button) return;
    show(group, state.shown);
    const current = looks.find((l) => l.value === state.current) ?? looks[0];
    if (button.dataset.current !== current.value) {
      button.dataset.current = current.value;
      button.replaceChildren(this.#icon(current.icon), this.#el("span", "caret-down", "▾"));
    }
    for (const item of items) mark(item.button, "aria-checked", item.value === current.value);
  }

  // The Insert menu.

  #showInsertList(): void {
    if (!this.insertMenu) return;
    this.insertView = false;
    this.insertMenu.classList.remove("view");
    this.insertMenu.replaceChildren(...this.insertItems.map((i) => i.button));
  }

  #showView(name: string, ...content: Node[]): void {
    const menu = this.insertMenu;
    if (!menu) return;
    this.insertView = true;
    menu.classList.add("view");
    menu.dataset.view = name;
    menu.replaceChildren(...content);
  }

  /** Opens the Insert menu with its full list, or closes it when it is open. */
  openInsertMenu(): void {
    const menu = this.insertMenu;
    if (!menu) return;
    if (this.#isOpen(menu)) {
      const inside = menu.contains(this.#doc.activeElement);
      this.#close(menu);
      if (inside) this.back();
      return;
    }
    this.closeMenus(menu);
    this.#showInsertList();
    this.#open(menu);
  }

  #chooseInsert(cls: ElementClass): void {
    switch (cls.insertFrom) {
      case "image":
        this.closeMenus();
        void this.pickImage();
        return;
      case "file":
        this.closeMenus();
        void this.pickFile(cls.tag, cls.insertAccept ?? "");
        return;
      case "target":
        this.showTargets();
        return;
      case "entry":
        this.showEntries("");
        return;
    }
    if (cls.grid !== null) {
      this.showGridSize(cls.tag);
      return;
    }
    this.closeMenus();
    this.act({ name: "insertElement", arg: cls.tag });
  }

  /** The reference view: how the reference reads, then the targets of the document. */
  showTargets(): void {
    const radios = this.#el("div", "reference-forms");
    radios.setAttribute("role", "radiogroup");
    radios.setAttribute("aria-label", "How it reads");
    radios.append(this.#el("div", "heading", "How it reads"));
    for (const { form, label } of REFERENCE_FORMS) {
      const radio = this.#item("menuitemradio", label, () => {
        this.referenceForm = form;
        this.showTargets();
      });
      radio.setAttribute("role", "radio");
      radio.setAttribute("aria-checked", String(form === this.referenceForm));
      radios.append(radio);
    }
    const root = this.session.editor.root;
    const items = referenceTargets(root).map((target) => {
      const text = [target.number, target.title.trim()].filter((part) => part !== "").join(" ");
      const choose = (): void => {
        this.closeMenus();
        if (!root.contains(target.element)) return;
        this.act({ name: "insertReference", arg: { to: elementPath(root, target.element), form: this.referenceForm } });
      };
      return this.#item("menuitem", text, choose, "", this.#elementIcon(classOf(target.element)));
    });
    this.#showView("targets", radios, ...items);
  }

  /** The bibliography view: a search field over the entries; typing filters, Enter takes the first. */
  showEntries(query: string): void {
    const entries = bibliographyEntries(this.session.editor.root);
    const search = this.#el("input", "entry-search");
    search.type = "search";
    search.placeholder = "Search the bibliography";
    search.name = "Search the bibliography";
    search.setAttribute("aria-label", "Search the bibliography");
    search.value = query;
    const list = this.#el("div", "entries");
    list.setAttribute("role", "group");
    let shown: BibEntry[] = [];
    const choose = (entry: BibEntry): void => {
      this.closeMenus();
      this.act({ name: "insertCitation", arg: { key: entry.key } });
    };
    const fill = (): void => {
      shown = matchingEntries(entries, search.value);
      list.replaceChildren(
        ...shown.map((entry) => {
          const item = this.#item("menuitem", referenceLine(entry), () => choose(entry));
          item.title = entry.key;
          return item;
        }),
      );
    };
    search.addEventListener("input", fill);
    search.addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      event.preventDefault();
      if (shown.length > 0) choose(shown[0]);
    });
    fill();
    this.#showView("entries", search, list);
    search.focus();
  }

  /** The size view: an 8 × 8 grid of buttons; pointing marks the size, choosing inserts it. */
  showGridSize(tag: string): void {
    const label = this.#el("div", "grid-size-label", "1 × 1");
    const grid = this.#el("div", "grid-size");
    const cells: { button: HTMLButtonElement; row: number; column: number }[] = [];
    const mark = (rows: number, columns: number): void => {
      label.textContent = `${rows} × ${columns}`;
      for (const c of cells) c.button.classList.toggle("marked", c.row <= rows && c.column <= columns);
    };
    for (let row = 1; row <= GRID_SIZE; row++) {
      for (let column = 1; column <= GRID_SIZE; column++) {
        const name = `${row} × ${column}`;
        const button = this.#button("", name, () => {
          this.closeMenus();
          this.act({ name: "insertElement", arg: { tag, rows: row, columns: column } });
        });
        button.dataset.row = String(row);
        button.dataset.column = String(column);
        button.addEventListener("pointerenter", () => mark(row, column));
        button.addEventListener("mouseenter", () => mark(row, column));
        button.addEventListener("focus", () => mark(row, column));
        cells.push({ button, row, column });
        grid.append(button);
      }
    }
    mark(1, 1);
    this.#showView("size", label, grid);
  }

  /** Picks a file of the accepted types and inserts the element made from it. */
  async pickFile(tag: string, accept: string): Promise<void> {
    try {
      const file = await this.files.open(accept);
      if (!file) return;
      const data = bytesToBase64(new Uint8Array(await file.arrayBuffer()));
      this.act({ name: "insertFile", arg: { tag, name: file.name, data } });
    } catch (error) {
      console.error(error);
    }
  }

  /** Picks a picture; a file of a type that is not a picture type does nothing. */
  async pickImage(): Promise<void> {
    try {
      const file = await this.files.open(PICTURE_TYPES.join(","));
      if (!file || !PICTURE_TYPES.includes(file.type)) return;
      const data = bytesToBase64(new Uint8Array(await file.arrayBuffer()));
      this.act({ name: "insertImage", arg: { type: file.type, data } });
    } catch (error) {
      console.error(error);
    }
  }

  /**
   * The page's keys, before any other handler: Ctrl+Enter (Command+Return on
   * Apple) toggles the Insert menu; over its item list a letter chooses the item;
   * Ctrl or Command with K toggles the link panel; Escape closes the menus.
   */
  insertKeys(event: KeyboardEvent): void {
    // A toolbar that is not on the page takes no keys.
    if (event.isComposing || !this.element.isConnected) return;
    const consume = (): void => {
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    const primary = this.mac ? event.metaKey : event.ctrlKey;
    if (event.key === "Enter" && primary && !event.shiftKey && !event.altKey) {
      if (this.insertButton && !this.insertButton.disabled) {
        consume();
        if (inNativeHost()) this.macInsertMenu();
        else this.openInsertMenu();
      }
      return;
    }
    if (
      (event.ctrlKey || event.metaKey) &&
      !event.shiftKey &&
      !event.altKey &&
      event.key.toLowerCase() === "k" &&
      this.linkItem &&
      !this.linkItem.hidden &&
      !this.linkItem.disabled &&
      this.#doc.querySelector("dialog[open]") === null
    ) {
      consume();
      if (inNativeHost()) void this.macLink();
      else this.toggleLinkPanel();
      return;
    }
    if (event.key === "Escape") {
      if (![...this.#menus.keys()].some((m) => !m.hidden)) return;
      const inside = this.element.contains(this.#doc.activeElement);
      this.closeMenus();
      if (inside) this.back();
      return;
    }
    const menu = this.insertMenu;
    if (!menu || menu.hidden || this.insertView) return;
    if (LONE_MODIFIERS.has(event.key)) return;
    const letter = event.key.length === 1 ? event.key.toLowerCase() : "";
    const item =
      !event.ctrlKey && !event.metaKey && !event.altKey && letter !== ""
        ? this.insertItems.find((i) => i.cls.insertShortcut === letter)
        : undefined;
    if (item) {
      consume();
      if (!item.button.disabled) this.#chooseInsert(item.cls);
      return;
    }
    this.#close(menu);
  }

  // The link panel.

  /** Opens the link panel with the selection's address, or closes it and goes back to the text. */
  toggleLinkPanel(): void {
    const panel = this.linkPanel;
    const input = this.linkInput;
    if (!panel || !input) return;
    if (this.#isOpen(panel)) {
      this.#close(panel);
      this.back();
      return;
    }
    this.closeMenus(panel);
    const address = linkAtSelection(this.session);
    input.value = address ?? "";
    if (this.linkRemove) this.linkRemove.hidden = address === null || address === "";
    this.#open(panel);
    input.focus();
    input.select();
  }

  // The element chain.

  /** Rebuilds the chain of elements around the caret, outermost first. */
  updateChain(): void {
    this.#close(this.chainMenu);
    const { chain, named } = this.state;
    const key = [...chain, ...(named ? [named] : [])];
    if (key.length === this.#chainKey.length && key.every((el, i) => el === this.#chainKey[i]) && this.chain.hasChildNodes()) {
      return;
    }
    this.#chainKey = key;
    const nav = this.chain;
    nav.replaceChildren();
    const plain = (el: Element): HTMLSpanElement => {
      const cls = classOf(el);
      const entry = this.#el("span", "named");
      entry.setAttribute("aria-disabled", "true");
      entry.append(this.#elementIcon(cls), this.#el("span", "label", cls?.label ?? el.localName));
      return entry;
    };
    if (chain.length === 0) {
      if (named) nav.append(plain(named));
      else {
        const none = this.#button("—", "Convert", () => undefined, "none");
        none.disabled = true;
        nav.append(none);
      }
      return;
    }
    const outward = [...chain].reverse();
    outward.forEach((el, i) => {
      if (i > 0) nav.append(this.#separator());
      const cls = classOf(el);
      const label = cls?.label ?? el.localName;
      const nearest = el === chain[0];
      const button = this.#button([this.#elementIcon(cls), this.#el("span", "label", label)], `Convert ${label}…`, () =>
        this.openChainMenu(el, button),
      );
      button.setAttribute("aria-haspopup", "menu");
      if (nearest) {
        button.classList.add("current");
        button.setAttribute("aria-current", "true");
      }
      nav.append(button);
    });
    if (named) nav.append(this.#separator(), plain(named));
  }

  #separator(): HTMLSpanElement {
    const span = this.#el("span", "separator", "›");
    span.setAttribute("aria-hidden", "true");
    return span;
  }

  /** The conversions of a chain element, each enabled when it would succeed now. */
  openChainMenu(el: Element, button: HTMLElement): void {
    const menu = this.chainMenu;
    if (this.#isOpen(menu) && this.#menus.get(menu) === button) {
      this.#close(menu);
      return;
    }
    this.closeMenus();
    const editor = this.session.editor;
    const root = editor.root;
    const nearest = el === this.state.chain[0];
    const items = (classOf(el)?.convertibleTo ?? []).map((tag) => {
      const target = classFor(tag);
      const shortcut = nearest && target?.shortcut ? `${this.texts.ctrlAlt}${target.shortcut}` : "";
      const choose = (): void => {
        this.#close(menu);
        if (!root.contains(el)) return;
        this.act({ name: "convert", arg: nearest ? tag : { to: tag, path: elementPath(root, el) } });
      };
      const item = this.#item("menuitem", target?.label ?? tag, choose, shortcut, this.#elementIcon(target ?? null));
      item.dataset.tag = tag;
      item.disabled = !canConvert(root, editor.selection, tag, nearest ? null : el);
      return item;
    });
    menu.replaceChildren(...items);
    this.#menus.set(menu, button);
    this.#open(menu);
    const bar = this.element.getBoundingClientRect();
    const at = button.getBoundingClientRect();
    const width = menu.getBoundingClientRect().width;
    const left = Math.max(0, Math.min(at.left - bar.left, bar.width - width));
    menu.style.left = `${left}px`;
    menu.style.top = `${at.bottom - bar.top + 4}px`;
  }
}
