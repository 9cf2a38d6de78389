// The settings dialog: its tabs, the user's preferences under "Editor", and the
// document's settings as root attributes changed by undoable commands.
import { afterEach, describe, expect, it } from "vitest";
import { Session, runCommand } from "../../src/editor/commands";
import { loadTemplate, resetRegistryForTests, setLookRoot } from "../../src/editor/registry";
import { Editor } from "../../src/editor/transaction";
import { SETTINGS_KEY, defaultSettings, readSettings } from "../../src/ui/settings";
import { SettingsDialog } from "../../src/ui/SettingsDialog";
import { body, t } from "./helpers";

function documentDialog(attributes: Record<string, string> = {}, own = true) {
  const root = body(`<w-paragraph>${t("Hello")}</w-paragraph>`, attributes);
  const text = document.createElement("div");
  text.tabIndex = 0;
  document.body.append(text);
  const session = new Session(new Editor(root));
  const commands: unknown[] = [];
  session.onCommand((c) => commands.push(c));
  return { root, text, session, commands, dialog: new SettingsDialog(text, session, own) };
}

const tabNames = (d: SettingsDialog) => Array.from(d.dialog.querySelectorAll('[role="tab"]'), (b) => b.textContent);
const choose = (select: HTMLSelectElement, value: string) => {
  select.value = value;
  select.dispatchEvent(new Event("change"));
};
const optionLabels = (select: HTMLSelectElement) => Array.from(select.options, (o) => o.textContent);

afterEach(() => {
  localStorage.clear();
  document.body.replaceChildren();
  document.documentElement.removeAttribute("data-theme");
});

describe("the settings dialog of the document template", () => {
  it("has the three tabs, each panel in one grid cell with its note, and arrows that wrap", () => {
    const { dialog } = documentDialog();
    const d = dialog.dialog;
    expect(d.isConnected && d.classList.contains("settings")).toBe(true);
    expect(d.querySelector("h2")?.textContent).toBe("Settings");
    expect(tabNames(dialog)).toEqual(["Editor", "Page", "Text"]);
    expect(dialog.forDocument).toBe(true);
    const tab = (name: string) => d.querySelector(`#settings-${name}-tab`) as HTMLButtonElement;
    const panel = (name: string) => d.querySelector(`#settings-${name}`) as HTMLElement;
    expect(tab("page").getAttribute("aria-controls")).toBe("settings-page");
    expect(panel("editor").hidden).toBe(false);
    expect(panel("page").hidden).toBe(true);
    expect(panel("text").firstElementChild?.textContent).toBe("Saved with this document.");
    expect(panel("editor").firstElementChild?.textContent).toBe("Your preferences, for every document.");

    tab("text").click();
    expect(tab("text").getAttribute("aria-selected")).toBe("true");
    tab("text").dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
    expect(tab("editor").getAttribute("aria-selected")).toBe("true");
    expect(document.activeElement).toBe(tab("editor"));
    expect(panel("text").hidden).toBe(true);
    tab("editor").dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowLeft", bubbles: true }));
    expect(tab("text").getAttribute("aria-selected")).toBe("true");
  });

  it("writes a parameter on the root, and removes it for the template's choice; undo brings the select back", () => {
    const { root, dialog, session } = documentDialog();
    const paper = dialog.parameterSelects.paper;
    expect(optionLabels(paper)).toEqual(["As the template (A4)", "A4", "Letter", "A5"]);
    choose(paper, "us-letter");
    expect(root.getAttribute("paper")).toBe("us-letter");
    runCommand(session, { name: "undo" });
    expect(root.hasAttribute("paper")).toBe(false);
    expect(paper.value).toBe("");
    runCommand(session, { name: "redo" });
    expect(paper.value).toBe("us-letter");
    choose(paper, "");
    expect(root.hasAttribute("paper")).toBe(false);
  });

  it("sets the style, removing `look` for the first, and rebuilds the parameters the style brings", () => {
    const { root, dialog } = documentDialog();
    const style = dialog.styleSelect!;
    expect(optionLabels(style)).toEqual(["Basic", "Modern", "Humble", "Metropole"]);
    expect("margins" in dialog.parameterSelects).toBe(true);
    choose(style, style.options[1].value);
    expect(root.getAttribute("look")).toBe(style.options[1].value);
    // This style has no margins of its own.
    expect("margins" in dialog.parameterSelects).toBe(false);
    expect(style.value).toBe(style.options[1].value);
    choose(style, style.options[0].value);
    expect(root.hasAttribute("look")).toBe(false);
    expect("margins" in dialog.parameterSelects).toBe(true);
  });

  it("sets both fonts in one command from the selects or a pair, and follows the root", () => {
    const { root, dialog, commands, session } = documentDialog();
    const section = dialog.dialog.querySelector("#settings-text .font-section")!;
    expect(dialog.titleFontSelect!.options[0].textContent).toBe("As the template");
    expect(dialog.titleFontSelect!.options[1].style.fontFamily).toContain("Georgia");
    choose(dialog.textFontSelect!, "verdana");
    expect(commands).toEqual([{ name: "setAttributes", arg: { attributes: { "title-font": null, "text-font": "verdana" } } }]);
    expect(root.getAttribute("text-font")).toBe("verdana");
    const pairs = Array.from(section.querySelectorAll(".font-pairs > button"));
    expect(pairs).toHaveLength(10);
    const book = pairs.find((b) => b.getAttribute("aria-label") === "Book fonts") as HTMLButtonElement;
    expect(book.querySelector("b")?.textContent).toBe("Book");
    expect(book.querySelector("span")?.textContent).toBe("The tarvel digs");
    book.click();
    expect([root.getAttribute("title-font"), root.getAttribute("text-font")]).toEqual(["palatino", "palatino"]);
    expect(dialog.titleFontSelect!.value).toBe("palatino");
    runCommand(session, { name: "undo" });
    expect([dialog.titleFontSelect!.value, dialog.textFontSelect!.value]).toEqual(["", "verdana"]);
  });

  it("opens modally once with the root's values, and gives the text the focus when it closes", () => {
    const { root, dialog, text } = documentDialog({ columns: "2" });
    dialog.parameterSelects.columns.value = "";
    dialog.open();
    expect(dialog.dialog.open).toBe(true);
    expect(dialog.parameterSelects.columns.value).toBe("2");
    dialog.open();
    expect(root.getAttribute("columns")).toBe("2");
    (Array.from(dialog.dialog.querySelectorAll(".actions > button")).find((b) => b.textContent === "Close") as HTMLButtonElement).click();
    expect(dialog.dialog.open).toBe(false);
    expect(document.activeElement).toBe(text);
  });
});

describe("the Editor tab", () => {
  it("stores every change and reads it back; Reset clears every theme's choices", () => {
    const { dialog, text } = documentDialog();
    choose(dialog.themeSelect, "dark");
    dialog.caretInput.value = "#ff0000";
    dialog.caretInput.dispatchEvent(new Event("input"));
    expect(readSettings().colors.dark.caretColor).toBe("#ff0000");
    expect(text.style.getPropertyValue("--caret-background")).toBe("#ff0000");
    choose(dialog.themeSelect, "normal");
    expect(text.style.getPropertyValue("--caret-background")).toBe("");
    dialog.rainbowBox.checked = true;
    dialog.rainbowBox.dispatchEvent(new Event("change"));
    expect(dialog.caretInput.disabled).toBe(true);
    dialog.deskInput.value = "#102030";
    dialog.deskInput.dispatchEvent(new Event("input"));
    const stored = readSettings();
    expect(stored.theme).toBe("normal");
    expect(stored.colors.normal).toEqual({ caretColor: "rainbow", deskColor: "#102030" });
    expect(stored.colors.dark.caretColor).toBe("#ff0000");

    // A page opened later starts from the stored record.
    const again = new SettingsDialog(text, dialog.session, true);
    expect(again.settings).toEqual(stored);
    expect(again.rainbowBox.checked).toBe(true);

    (Array.from(dialog.dialog.querySelectorAll("button")).find((b) => b.textContent === "Reset") as HTMLButtonElement).click();
    expect(readSettings()).toEqual(defaultSettings());
    expect(dialog.caretInput.disabled).toBe(false);
    expect(document.documentElement.style.getPropertyValue("--ui-desk")).toBe("");
  });

  it("still applies changes when the storage refuses them", () => {
    const own = Object.getOwnPropertyDescriptor(window, "localStorage")!;
    Object.defineProperty(window, "localStorage", {
      configurable: true,
      get() {
        throw new Error("denied");
      },
    });
    try {
      const { dialog } = documentDialog();
      choose(dialog.themeSelect, "ocean");
      expect(document.documentElement.getAttribute("data-theme")).toBe("ocean");
      expect(dialog.settings.theme).toBe("ocean");
    } finally {
      Object.defineProperty(window, "localStorage", own);
    }
    expect(localStorage.getItem(SETTINGS_KEY)).toBeNull();
  });

  it("is left out in native host mode, which never writes the storage", () => {
    const { dialog } = documentDialog({}, false);
    expect(dialog.dialog.querySelector("h2")?.textContent).toBe("Document Settings");
    expect(tabNames(dialog)).toEqual(["Page", "Text"]);
    dialog.update({ ...defaultSettings(), theme: "dark" });
    expect(localStorage.getItem(SETTINGS_KEY)).toBeNull();
  });
});

describe("a template without parameters, styles or fonts", () => {
  it("shows only the Editor tab, and in native host mode has no document settings", () => {
    // The last test of the file: the page's template is not loaded back.
    resetRegistryForTests();
    try {
      loadTemplate({ name: "plain", version: 1, formats: [], newDocument: "", sampleDocument: "" }, {});
      const root = document.createElement("w-body");
      setLookRoot(root);
      const text = document.createElement("div");
      document.body.append(text);
      const session = new Session(new Editor(root));
      const own = new SettingsDialog(text, session, true);
      expect(tabNames(own)).toEqual(["Editor"]);
      expect(own.forDocument).toBe(false);
      const native = new SettingsDialog(text, session, false);
      expect(tabNames(native)).toEqual([]);
      expect(native.forDocument).toBe(false);
    } finally {
      resetRegistryForTests();
    }
  });
});
