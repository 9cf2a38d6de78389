// The settings dialog: the user's preferences under "Editor", the document's
// own settings (attributes of its root, changed by undoable commands) under
// "Page" and "Text".
import { runCommand, type Session } from "../editor/commands";
import { activeTemplate, loadedTemplate, onLookChange } from "../editor/registry";
import type { FontEntry, Setting } from "../editor/template";
import {
  THEMES,
  applySettings,
  colorOrNull,
  defaultSettings,
  isThemeId,
  readSettings,
  storeSettings,
  type ThemeColors,
  type UserSettings,
} from "./settings";

const PAIR_SAMPLE = "The tarvel digs";

/** A colour of the document element's computed style, as "#rrggbb"; anything else as black. */
function computedColor(doc: Document, property: string): string {
  const view = doc.defaultView;
  let value = view ? view.getComputedStyle(doc.documentElement).getPropertyValue(property).trim() : "";
  // The themes write some colours in three digits ("#fff"): the same colour in six.
  if (/^#[0-9a-fA-F]{3}$/.test(value)) value = "#" + [...value.slice(1)].map((d) => d + d).join("");
  return colorOrNull(value)?.toLowerCase() ?? "#000000";
}

const fontFamily = (font: FontEntry): string => [...font.families.map((f) => JSON.stringify(f)), font.generic].join(", ");

export class SettingsDialog {
  settings: UserSettings;
  readonly dialog: HTMLDialogElement;
  /** True when the "Page" or "Text" tab has content. */
  readonly forDocument: boolean;
  parameterSelects: Record<string, HTMLSelectElement> = {};
  styleSelect: HTMLSelectElement | null = null;
  readonly themeSelect: HTMLSelectElement;
  readonly caretInput: HTMLInputElement;
  readonly rainbowBox: HTMLInputElement;
  readonly deskInput: HTMLInputElement;
  titleFontSelect: HTMLSelectElement | null = null;
  textFontSelect: HTMLSelectElement | null = null;
  readonly #doc: Document;
  readonly #pageParameters: HTMLElement;
  readonly #textParameters: HTMLElement;
  readonly #hasParameters: boolean;

  constructor(
    readonly text: HTMLElement,
    readonly session: Session,
    readonly ownSettings: boolean,
  ) {
    const doc = (this.#doc = text.ownerDocument);
    const template = loadedTemplate();
    const styles = template.styles ?? [];
    this.#hasParameters = (template.parameters?.length ?? 0) > 0 || styles.some((s) => (s.parameters?.length ?? 0) > 0);
    this.settings = readSettings();

    const title = ownSettings ? "Settings" : "Document Settings";
    this.dialog = doc.createElement("dialog");
    this.dialog.className = "settings";
    const heading = doc.createElement("h2");
    heading.id = "settings-title";
    heading.textContent = title;
    this.dialog.setAttribute("aria-labelledby", heading.id);

    // The user's preferences.
    this.themeSelect = doc.createElement("select");
    for (const theme of THEMES) this.themeSelect.append(this.#option(theme.label, theme.id));
    this.themeSelect.addEventListener("change", () => {
      const theme = this.themeSelect.value;
      if (isThemeId(theme)) this.update({ ...this.settings, theme });
    });
    this.caretInput = doc.createElement("input");
    this.caretInput.type = "color";
    this.caretInput.addEventListener("input", () => this.chooseColors({ caretColor: this.caretInput.value }));
    this.rainbowBox = doc.createElement("input");
    this.rainbowBox.type = "checkbox";
    this.rainbowBox.addEventListener("change", () => this.chooseColors({ caretColor: this.rainbowBox.checked ? "rainbow" : null }));
    this.deskInput = doc.createElement("input");
    this.deskInput.type = "color";
    this.deskInput.addEventListener("input", () => this.chooseColors({ deskColor: this.deskInput.value }));
    const rainbowLabel = doc.createElement("label");
    rainbowLabel.append(this.rainbowBox, " Rainbow");
    const reset = this.#button("Reset", () => this.update(defaultSettings()));

    const editor = ownSettings
      ? [
          this.#row("Theme", this.themeSelect),
          this.#row("Caret color", this.caretInput, rainbowLabel),
          this.#row("Background color", this.deskInput),
          reset,
        ]
      : [];

    // The document's settings.
    this.#pageParameters = doc.createElement("div");
    this.#pageParameters.className = "parameters";
    this.#textParameters = doc.createElement("div");
    this.#textParameters.className = "parameters";
    const page: HTMLElement[] = [];
    if (styles.length > 1) page.push(this.styleField());
    if (this.#hasParameters) page.push(this.#pageParameters);
    const textTab: HTMLElement[] = [];
    if (template.fonts) textTab.push(this.fontSection());
    if (this.#hasParameters) textTab.push(this.#textParameters);
    this.forDocument = page.length > 0 || textTab.length > 0;
    this.#buildParameters();

    const tabs = this.tabs([
      { name: "Editor", note: "Your preferences, for every document.", content: editor },
      { name: "Page", note: "Saved with this document.", content: page },
      { name: "Text", note: "Saved with this document.", content: textTab },
    ]);
    const actions = doc.createElement("div");
    actions.className = "actions";
    actions.append(this.#button("Close", () => this.dialog.close()));
    this.dialog.append(heading, tabs, actions);
    this.dialog.addEventListener("click", (event) => {
      if (event.target === this.dialog) this.dialog.close();
    });
    this.dialog.addEventListener("close", () => text.focus());
    doc.body.append(this.dialog);

    if (this.#hasParameters) {
      onLookChange(() => {
        this.#buildParameters();
        this.showDocument();
      });
    }
    // The selects show the root's attributes: a command that left them as they were (every key) changes nothing.
    let shown: string | null = null;
    const follow = (show: () => void): void =>
      session.onCommand(() => {
        const now = Array.from(session.editor.root.attributes, (a) => `${a.name}=${a.value}`).join("\n");
        if (now === shown) return;
        shown = now;
        show();
      });
    if (this.#hasParameters || styles.length > 1) follow(() => this.showDocument());
    else if (template.fonts) follow(() => this.showFonts());
    this.update(this.settings, false);
  }

  /** Refreshes the document fields and shows the dialog, unless it is already open. */
  open(): void {
    if (this.dialog.open) return;
    this.showDocument();
    this.dialog.showModal();
  }

  /** Takes a new record: applies and shows it, and stores it unless told not to. */
  update(settings: UserSettings, store = true): void {
    this.settings = settings;
    if (store && this.ownSettings) storeSettings(settings);
    applySettings(settings, this.text);
    const { caretColor, deskColor } = settings.colors[settings.theme];
    this.themeSelect.value = settings.theme;
    this.caretInput.value = caretColor !== null && caretColor !== "rainbow" ? caretColor : computedColor(this.#doc, "--caret");
    this.deskInput.value = deskColor ?? computedColor(this.#doc, "--ui-desk");
    this.rainbowBox.checked = caretColor === "rainbow";
    this.caretInput.disabled = caretColor === "rainbow";
  }

  /** Changes the current theme's colour choices. */
  chooseColors(colors: Partial<ThemeColors>): void {
    const theme = this.settings.theme;
    this.update({
      ...this.settings,
      colors: { ...this.settings.colors, [theme]: { ...this.settings.colors[theme], ...colors } },
    });
  }

  /** Sets the style, parameter and font selects from the root's attributes. */
  showDocument(): void {
    const root = this.session.editor.root;
    if (this.styleSelect) {
      const look = root.getAttribute("look");
      const known = Array.from(this.styleSelect.options).some((o) => o.value === look);
      this.styleSelect.selectedIndex = known ? Array.from(this.styleSelect.options).findIndex((o) => o.value === look) : 0;
    }
    for (const [attribute, select] of Object.entries(this.parameterSelects)) {
      select.value = root.getAttribute(attribute) ?? "";
      if (select.selectedIndex < 0) select.value = "";
    }
    this.showFonts();
  }

  showFonts(): void {
    const fonts = loadedTemplate().fonts;
    if (!fonts) return;
    const root = this.session.editor.root;
    for (const [select, attribute] of [
      [this.titleFontSelect, fonts.fontAttributes.title],
      [this.textFontSelect, fonts.fontAttributes.text],
    ] as const) {
      if (!select) continue;
      select.value = root.getAttribute(attribute) ?? "";
      if (select.selectedIndex < 0) select.value = "";
    }
  }

  /** The two font selects, each beginning with "As the template". */
  fontControls(): HTMLElement[] {
    const fonts = loadedTemplate().fonts;
    if (!fonts) return [];
    const select = (): HTMLSelectElement => {
      const s = this.#doc.createElement("select");
      s.append(this.#option("As the template", ""));
      for (const font of fonts.fontList) {
        const option = this.#option(font.label, font.id);
        option.style.fontFamily = fontFamily(font);
        s.append(option);
      }
      s.addEventListener("change", () => this.#setFonts(this.titleFontSelect?.value ?? "", this.textFontSelect?.value ?? ""));
      return s;
    };
    this.titleFontSelect = select();
    this.textFontSelect = select();
    return [this.#row("Title font", this.titleFontSelect), this.#row("Text font", this.textFontSelect)];
  }

  /** The font selects and, under them, a button per font pair. */
  fontSection(): HTMLElement {
    const section = this.#doc.createElement("div");
    section.className = "font-section";
    section.append(...this.fontControls());
    const fonts = loadedTemplate().fonts;
    if (!fonts) return section;
    const byId = new Map(fonts.fontList.map((f) => [f.id, f]));
    const pairs = this.#doc.createElement("div");
    pairs.className = "font-pairs";
    for (const pair of fonts.fontPairs) {
      const button = this.#button("", () => this.#setFonts(pair.title, pair.text));
      button.setAttribute("aria-label", `${pair.label} fonts`);
      const name = this.#doc.createElement("b");
      name.textContent = pair.label;
      const sample = this.#doc.createElement("span");
      sample.textContent = PAIR_SAMPLE;
      const title = byId.get(pair.title);
      const textFont = byId.get(pair.text);
      if (title) name.style.fontFamily = fontFamily(title);
      if (textFont) sample.style.fontFamily = fontFamily(textFont);
      button.replaceChildren(name, sample);
      pairs.append(button);
    }
    section.append(pairs);
    return section;
  }

  /** Tab buttons over stacked panels; a tab without content is left out. */
  tabs(entries: { name: string; note: string; content: HTMLElement[] }[]): HTMLElement {
    const doc = this.#doc;
    const box = doc.createElement("div");
    box.className = "tabs";
    const list = doc.createElement("div");
    list.setAttribute("role", "tablist");
    const panels = doc.createElement("div");
    panels.className = "tab-panels";
    const buttons: HTMLButtonElement[] = [];
    const shown: HTMLElement[] = [];
    const select = (index: number, focus: boolean): void => {
      buttons.forEach((b, i) => {
        b.setAttribute("aria-selected", String(i === index));
        b.tabIndex = i === index ? 0 : -1;
        shown[i].hidden = i !== index;
      });
      if (focus) buttons[index].focus();
    };
    for (const entry of entries) {
      if (entry.content.length === 0) continue;
      const id = `settings-${entry.name.toLowerCase()}`;
      const button = doc.createElement("button");
      button.type = "button";
      button.setAttribute("role", "tab");
      button.id = `${id}-tab`;
      button.setAttribute("aria-controls", id);
      button.textContent = entry.name;
      const panel = doc.createElement("div");
      panel.id = id;
      panel.setAttribute("role", "tabpanel");
      panel.setAttribute("aria-labelledby", button.id);
      const note = doc.createElement("p");
      note.className = "note";
      note.textContent = entry.note;
      panel.append(note, ...entry.content);
      const index = buttons.length;
      button.addEventListener("click", () => select(index, false));
      button.addEventListener("keydown", (event) => {
        if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
        event.preventDefault();
        const step = event.key === "ArrowRight" ? 1 : -1;
        select((index + step + buttons.length) % buttons.length, true);
      });
      buttons.push(button);
      shown.push(panel);
      list.append(button);
      panels.append(panel);
    }
    if (buttons.length > 0) select(0, false);
    box.append(list, panels);
    return box;
  }

  /** A select of a parameter's values, beginning with what the template does without it. */
  parameterField(setting: Setting): HTMLElement {
    const select = this.#doc.createElement("select");
    select.append(this.#option(`As the template (${setting.byDefault})`, ""));
    for (const { value, label } of setting.values) select.append(this.#option(label, value));
    select.addEventListener("change", () => this.#set({ [setting.attribute]: select.value === "" ? null : select.value }));
    this.parameterSelects[setting.attribute] = select;
    return this.#row(setting.label, select);
  }

  /** A select of the template's styles; the first style is the root without `look`. */
  styleField(): HTMLElement {
    const styles = loadedTemplate().styles ?? [];
    const select = this.#doc.createElement("select");
    for (const style of styles) select.append(this.#option(style.label, style.name));
    select.addEventListener("change", () => this.#set({ look: select.selectedIndex <= 0 ? null : select.value }));
    this.styleSelect = select;
    return this.#row("Style", select);
  }

  #buildParameters(): void {
    if (!this.#hasParameters) return;
    this.parameterSelects = {};
    const parameters = activeTemplate().parameters ?? [];
    this.#pageParameters.replaceChildren(...parameters.filter((p) => p.tab === "Page").map((p) => this.parameterField(p)));
    this.#textParameters.replaceChildren(...parameters.filter((p) => p.tab === "Text").map((p) => this.parameterField(p)));
  }

  #setFonts(title: string, text: string): void {
    const fonts = loadedTemplate().fonts;
    if (!fonts) return;
    this.#set({ [fonts.fontAttributes.title]: title === "" ? null : title, [fonts.fontAttributes.text]: text === "" ? null : text });
  }

  #set(attributes: Record<string, string | null>): void {
    try {
      runCommand(this.session, { name: "setAttributes", arg: { attributes } });
    } catch (error) {
      // The command was rolled back; the fields show the root as it is.
      console.error(error);
      this.showDocument();
    }
  }

  #option(label: string, value: string): HTMLOptionElement {
    const option = this.#doc.createElement("option");
    option.value = value;
    option.textContent = label;
    return option;
  }

  #row(label: string, ...controls: HTMLElement[]): HTMLElement {
    const row = this.#doc.createElement("div");
    row.className = "row";
    const name = this.#doc.createElement("label");
    name.textContent = label;
    const box = this.#doc.createElement("span");
    box.className = "controls";
    box.append(...controls);
    const first = controls[0];
    if (first instanceof HTMLSelectElement || first instanceof HTMLInputElement) {
      first.id ||= `settings-field-${label.toLowerCase().replaceAll(/[^a-z0-9]+/g, "-")}`;
      name.htmlFor = first.id;
    }
    row.append(name, box);
    return row;
  }

  #button(label: string, action: () => void): HTMLButtonElement {
    const button = this.#doc.createElement("button");
    button.type = "button";
    button.textContent = label;
    button.addEventListener("click", action);
    return button;
  }
}
