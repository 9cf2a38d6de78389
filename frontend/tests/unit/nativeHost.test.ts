// The page inside a native host: the menu state, outline and toolbar it is told
// of (only when they changed), and the actions of its menu bar, sidebar and
// toolbar carried out through `window.tarvelMac`.
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../src/editor/formatsCommands";
import { classOf } from "../../src/editor/registry";
import { HostMessage, NodeIds, hexColor } from "../../src/shell/nativeHost";
import type { FileService } from "../../src/shell/files";
import { SETTINGS_KEY } from "../../src/ui/settings";
import { COMPUTED_DELAY } from "../../src/ui/Toolbar";
import type { HostControl, HostMenuItem } from "../../src/ui/toolbarModel";
import type { HostNode } from "../../src/ui/OutlinePane";
import { buildPage, type PageShell } from "../../src/view/pageShell";
import { t, useDocumentTemplate } from "./helpers";

interface Posted {
  call: string;
  [field: string]: unknown;
}

let posted: Posted[] = [];
let replies: Record<string, unknown> = {};

function installHost(): void {
  posted = [];
  replies = {};
  (window as { webkit?: unknown }).webkit = {
    messageHandlers: {
      tarvel: {
        postMessage: (message: Posted) => {
          posted.push(message);
          return Promise.resolve(replies[message.call] ?? null);
        },
      },
    },
  };
}

beforeEach(() => {
  localStorage.clear();
  installHost();
});
afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
  delete (window as { tarvelMac?: unknown }).tarvelMac;
  delete (globalThis as { tarvelMacSettings?: unknown }).tarvelMacSettings;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const noFiles: FileService = {
  open: () => Promise.resolve(undefined),
  save: () => Promise.resolve(undefined),
  placeOf: () => undefined,
};

function hostPage(html: string): PageShell & { root: HTMLElement } {
  useDocumentTemplate();
  document.body.replaceChildren();
  const app = document.createElement("div");
  app.id = "app";
  document.body.append(app);
  const root = document.createElement("w-body");
  root.innerHTML = html.replaceAll("¦", "\u200b");
  const caret = caretIn(root);
  const shell = buildPage(app, root, caret ? { anchor: caret, focus: caret } : undefined, {
    files: noFiles,
    documents: { hooks: false, alert: () => undefined, confirm: () => true },
  });
  return { ...shell, root };
}

function caretIn(root: Element): { node: Text; offset: number } | null {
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

const mac = (): Record<string, (...args: unknown[]) => unknown> => window.tarvelMac as Record<string, (...args: unknown[]) => unknown>;
const sent = (call: string): Posted[] => posted.filter((m) => m.call === call);
const last = (call: string): Posted => {
  const all = sent(call);
  if (all.length === 0) throw new Error(`no ${call} sent`);
  return all[all.length - 1];
};
const settle = async (): Promise<void> => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

describe("the messages", () => {
  it("are sent only when they differ from the last one of their name, and not at all without a host", () => {
    const message = new HostMessage("menus");
    expect(message.send({ view: "write" })).toBe(true);
    expect(message.send({ view: "write" })).toBe(false);
    expect(message.send({ view: "side" })).toBe(true);
    expect(message.send({ view: "write" })).toBe(true);
    expect(posted).toEqual([
      { call: "menus", view: "write" },
      { call: "menus", view: "side" },
      { call: "menus", view: "write" },
    ]);
    delete (window as { webkit?: unknown }).webkit;
    expect(new HostMessage("menus").send({ view: "focus" })).toBe(false);
  });

  it("node ids count from 1 per element and are never given twice", () => {
    const ids = new NodeIds();
    const [a, b, c] = ["a", "b", "c"].map((name) => document.createElement(name));
    expect([ids.of(a), ids.of(b), ids.of(a), ids.known(c), ids.of(c)]).toEqual([1, 2, 1, undefined, 3]);
  });

  it.each([
    ["#fff", "#ffffff"],
    ["#2F6FD0", "#2f6fd0"],
    ["rgb(18, 48, 63)", "#12303f"],
    ["", "#000000"],
  ])("colour %s reads %s", (value, hex) => {
    expect(hexColor(value)).toBe(hex);
  });
});

describe("the page in a native host", () => {
  it("marks the app, builds the Document Settings dialog without its Editor tab, and describes its three bars", () => {
    const shell = hostPage(`<w-title>${t("Title‸")}</w-title><w-paragraph>${t("Hello")}</w-paragraph>`);
    const app = document.getElementById("app") as HTMLElement;
    expect(app.classList.contains("mac-app")).toBe(true);
    expect(shell.settings.dialog.querySelector("h2")?.textContent).toBe("Document Settings");
    expect(shell.settings.dialog.querySelector("#settings-editor-tab")).toBeNull();
    expect(Object.keys(window.tarvelMac ?? {})).toEqual(expect.arrayContaining(["do", "outline", "toolbar", "contents", "saved"]));

    const menus = last("menus");
    expect(menus).toMatchObject({ view: "write", preview: true, export: true, documentSettings: true, width: 800, zoom: 1, debug: false, log: false });
    expect((menus.themes as { id: string }[]).map((theme) => theme.id)).toHaveLength(13);
    expect((menus.themes as unknown[])[12]).toEqual({ id: "contrast", label: "High contrast" });
    expect(Object.keys(menus.icons as object)).toEqual([
      "new", "open", "save", "export", "pdf", "viewWrite", "viewFocus", "viewSide", "viewPreview", "settings", "debug", "log",
    ]);
    expect((menus.icons as Record<string, string>).save).toMatch(/^<svg /);
    for (const color of [menus.caret, menus.desk, ...Object.values(menus.colors as object)]) expect(color).toMatch(/^#[0-9a-f]{6}$/);
    expect(Object.keys(menus.colors as object)).toEqual(["background", "icon", "active", "disabled", "surface"]);

    const outline = last("outline");
    expect(outline.deepest).toBe(4);
    expect((outline.nodes as HostNode[]).map((n) => [n.id, n.text, n.label, n.level])).toEqual([
      [1, "Title", "Title", null],
      [2, "Hello", "Paragraph", null],
    ]);
    expect(sent("toolbar").length).toBeGreaterThan(0);
  });
});

describe("the toolbar model", () => {
  const controls = (): HostControl[] => last("toolbar").controls as HostControl[];
  const control = (id: string): HostControl => {
    const found = controls().find((c) => c.id === id);
    if (!found) throw new Error(`no control ${id}`);
    return found;
  };
  const items = (id: string): HostMenuItem[] => control(id).items as HostMenuItem[];

  it("has the controls in order, with their kinds, symbols, tips and invocations", () => {
    hostPage(`<w-paragraph>${t("Hello‸")}</w-paragraph>`);
    expect(controls().map((c) => `${c.id}:${c.kind}`)).toEqual([
      "undo:button", "redo:button", "formats:toggles", "color:menu", "font:menu", "more:menu", "align:menu", "float:menu",
      "insert:menu", "table:menu", "draw:toggles", "style:menu", "space:space", "chain:chain",
    ]);
    expect(control("undo")).toEqual({
      kind: "button", id: "undo", label: "Undo", symbol: "arrow.uturn.backward", tip: "Undo (Ctrl+Z)", shown: true, enabled: false, invocation: { name: "undo" },
    });
    expect(control("formats").items).toEqual([
      { label: "Bold", symbol: "bold", on: false, invocation: { name: "applyFormat", arg: { class: "bold" } }, tip: "Bold (Ctrl+B)" },
      { label: "Italic", symbol: "italic", on: false, invocation: { name: "applyFormat", arg: { class: "italic" } }, tip: "Italic (Ctrl+I)" },
      { label: "Underline", symbol: "underline", on: false, invocation: { name: "applyFormat", arg: { class: "underline" } }, tip: "Underline (Ctrl+U)" },
    ]);
    const colors = items("color");
    expect(colors.map((i) => i.label)).toEqual(["Red", "Blue", "Green", "Orange", "Gray", "", "No color"]);
    expect(colors[0]).toMatchObject({ invocation: { name: "applyFormat", arg: { class: "color-red" } } });
    expect(colors[0].color).toMatch(/^#[0-9a-f]{6}$/);
    expect(colors[5]).toEqual({ label: "", separator: true });
    expect(items("font").at(-1)).toEqual({ label: "No font", invocation: { name: "applyFormat", arg: { group: "font" } } });
    expect(control("more")).toMatchObject({ label: "More", symbol: "plus", tip: "More formats", shown: true });
    expect(items("more")[0]).toEqual({ label: "Link…", checked: false, enabled: false, hint: "Ctrl+K", action: { name: "link" } });
    expect(items("more").find((i) => i.label === "Code")?.hint).toBe("Ctrl+E");
    expect(control("align")).toMatchObject({ label: "Alignment", symbol: "text.alignleft", shown: true });
    expect(control("float")).toMatchObject({ label: "Position", symbol: "text.below.photo" });
    expect(items("float").map((i) => i.label)).toEqual(["In the text", "Top of page", "Bottom of page", "Top or bottom"]);
    expect(control("table")).toMatchObject({ symbol: "tablecells", shown: false });
    expect(control("draw")).toMatchObject({ label: "Draw", symbol: "function", tip: "Draw formulas and diagrams" });
    expect(control("style")).toMatchObject({ label: "Basic", tip: "Style" });
    expect(items("style")[0]).toEqual({ label: "Basic", checked: true, invocation: { name: "setAttributes", arg: { attributes: { look: null } } } });
    expect(control("space")).toEqual({ kind: "space", id: "space" });
    expect(control("chain").links).toEqual([
      {
        label: "Paragraph",
        icon: classOf(document.querySelector("w-paragraph") as Element)?.icon,
        nearest: true,
        items: expect.arrayContaining([expect.objectContaining({ label: "Section", hint: "Ctrl+Alt+1", invocation: { name: "convert", arg: "w-section" } })]),
      },
    ]);
  });

  it("gives the Insert menu its submenus: reference forms and targets, bibliography entries and table sizes", () => {
    const shell = hostPage(`<w-section>${t("Intro")}</w-section><w-paragraph>${t("Hello‸")}</w-paragraph>`);
    shell.toolbar.update();
    const insert = items("insert");
    const reference = insert.find((i) => i.label === "Reference…") as HostMenuItem;
    expect(reference).toMatchObject({ enabled: true, key: "r" });
    expect(reference.items?.slice(0, 5)).toEqual([
      { label: "Reads “Section 1.2”", checked: true, action: { name: "referenceForm", arg: "full" } },
      { label: "Reads “1.2”", checked: false, action: { name: "referenceForm", arg: "number" } },
      { label: "Reads “Title”", checked: false, action: { name: "referenceForm", arg: "title" } },
      { label: "Reads “Page”", checked: false, action: { name: "referenceForm", arg: "page" } },
      { label: "", separator: true },
    ]);
    expect(reference.items?.[5]).toMatchObject({ label: "1 Intro", invocation: { name: "insertReference", arg: { to: [0], form: "full" } } });
    expect(insert.find((i) => i.label === "Citation…")).toMatchObject({ enabled: false, items: [] });
    expect(insert.find((i) => i.label === "Image…")?.action).toEqual({ name: "image" });
    expect(insert.find((i) => i.label === "Footnote")?.invocation).toEqual({ name: "insertElement", arg: "w-footnote" });
    const table = insert.find((i) => i.label === "Table…") as HostMenuItem;
    expect(table.items?.map((i) => i.label)).toEqual(["1 row", "2 rows", "3 rows", "4 rows", "5 rows", "6 rows", "7 rows", "8 rows"]);
    expect(table.items?.[2].items?.[7]).toEqual({ label: "3 × 8", invocation: { name: "insertElement", arg: { tag: "w-table", rows: 3, columns: 8 } } });

    mac().toolbar("referenceForm", "title");
    expect((items("insert").find((i) => i.label === "Reference…")?.items ?? [])[2].checked).toBe(true);
    expect(shell.toolbar.referenceForm).toBe("title");
    mac().toolbar("referenceForm", "sideways");
    expect(shell.toolbar.referenceForm).toBe("title");
  });

  it("sends the quick model for each update that changed it, the computed one once the updates rest, and nothing for the same state", () => {
    vi.useFakeTimers();
    // The first section cannot become a subsection: the computed model differs.
    const shell = hostPage(`<w-section>${t("One‸")}</w-section>`);
    vi.advanceTimersByTime(COMPUTED_DELAY);
    const before = sent("toolbar").length;
    const disabled = (m: Posted): number =>
      (m.controls as HostControl[])
        .find((c) => c.id === "chain")
        ?.links?.flatMap((l) => l.items ?? [])
        .filter((i) => !i.enabled).length ?? 0;
    expect(disabled(last("toolbar"))).toBeGreaterThan(0);

    shell.text.run({ name: "insertText", arg: "a" });
    vi.advanceTimersByTime(100);
    shell.text.run({ name: "insertText", arg: "b" });
    expect(sent("toolbar").length).toBe(before + 2);
    expect(disabled(last("toolbar"))).toBe(0);
    vi.advanceTimersByTime(COMPUTED_DELAY - 1);
    expect(sent("toolbar").length).toBe(before + 2);
    vi.advanceTimersByTime(1);
    expect(sent("toolbar").length).toBe(before + 3);
    expect(disabled(last("toolbar"))).toBeGreaterThan(0);

    shell.toolbar.update();
    shell.toolbar.update();
    vi.advanceTimersByTime(COMPUTED_DELAY * 2);
    expect(sent("toolbar").length).toBe(before + 3);
  });
});

describe("the host's toolbar actions", () => {
  it("asks the host for a link: an address applies, a null reply changes nothing", async () => {
    const shell = hostPage(`<w-paragraph>${t("Hello")}</w-paragraph>`);
    const text = shell.root.querySelector("w-paragraph")?.firstChild as Text;
    shell.session.editor.selection = { anchor: { node: text, offset: 1 }, focus: { node: text, offset: 6 } };
    shell.toolbar.update();
    replies.link = "a@b.c";
    mac().toolbar("link");
    await settle();
    expect(last("link")).toEqual({ call: "link", href: null });
    const link = shell.root.querySelector("w-span.link, .link");
    expect(link?.getAttribute("href")).toBe("mailto:a@b.c");
    const html = shell.root.innerHTML;
    replies.link = null;
    mac().toolbar("link");
    await settle();
    expect(sent("link")).toHaveLength(2);
    expect(shell.root.innerHTML).toBe(html);
  });

  it("takes Ctrl+K and Ctrl+Enter for the host's prompt and pop-up menu", async () => {
    const shell = hostPage(`<w-paragraph>${t("He‸llo")}</w-paragraph>`);
    shell.toolbar.update();
    const event = new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(last("popUp")).toMatchObject({ call: "popUp", id: "insert" });
    expect(typeof last("popUp").x).toBe("number");
    expect(shell.toolbar.insertMenu?.hidden).toBe(true);
  });

  it("opens the image and file pickers", () => {
    const shell = hostPage(`<w-paragraph>${t("Hello‸")}</w-paragraph>`);
    const image = vi.spyOn(shell.toolbar, "pickImage").mockResolvedValue(undefined);
    const file = vi.spyOn(shell.toolbar, "pickFile").mockResolvedValue(undefined);
    mac().toolbar("image");
    mac().toolbar("file", { tag: "w-bibliography", accept: ".bib" });
    mac().toolbar("file", {});
    expect(image).toHaveBeenCalledTimes(1);
    expect(file.mock.calls).toEqual([["w-bibliography", ".bib"]]);
  });

  it("runs an executed command and ignores what it does not know", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const shell = hostPage(`<w-paragraph>${t("Hello‸")}</w-paragraph>`);
    mac().toolbar("execute", { name: "insertText", arg: "!" });
    expect(shell.root.textContent).toContain("Hello!");
    const html = shell.root.innerHTML;
    expect(mac().toolbar("juggle", {})).toBeUndefined();
    expect(mac().toolbar("execute", { name: "noSuchCommand" })).toBeUndefined();
    expect(mac().toolbar("execute", "insertText")).toBeUndefined();
    expect(shell.root.innerHTML).toBe(html);
    expect(errors).toHaveBeenCalledTimes(1);
  });
});

describe("the host's sidebar", () => {
  const nodes = (): HostNode[] => last("outline").nodes as HostNode[];
  const flat = (list: HostNode[]): HostNode[] => list.flatMap((n) => [n, ...flat(n.children)]);
  const idOf = (text: string): number => {
    const found = flat(nodes()).find((n) => n.text === text);
    if (!found) throw new Error(`no node ${text}`);
    return found.id;
  };
  const render = (shell: PageShell): void => shell.outline.render();

  it("keeps ids for the elements' lives and never gives one twice", () => {
    const shell = hostPage(`<w-section>${t("One‸")}</w-section><w-paragraph>${t("p")}</w-paragraph>`);
    expect(flat(nodes())[0].icon).toMatch(/^<svg /);
    expect(flat(nodes()).map((n) => [n.id, n.text, n.current, n.open, n.level, n.convertible])).toEqual([
      [1, "1 One", true, false, 1, true],
      [2, "p", false, false, null, true],
    ]);
    shell.text.run({ name: "enter" });
    render(shell);
    expect(flat(nodes()).map((n) => n.id)).toEqual([1, 3, 2]);
    // The new paragraph goes; the next one is another element, with another id.
    shell.text.run({ name: "undo" });
    render(shell);
    expect(flat(nodes()).map((n) => n.id)).toEqual([1, 2]);
    shell.text.run({ name: "enter" });
    render(shell);
    expect(flat(nodes()).map((n) => n.id)).toEqual([1, 4, 2]);
  });

  it("opens and closes nodes, navigates, answers conversions and converts", async () => {
    const shell = hostPage(`<w-section>${t("One")}</w-section><w-paragraph>${t("p‸")}</w-paragraph><w-section>${t("Two")}</w-section>`);
    const one = idOf("1 One");
    expect(flat(nodes()).find((n) => n.id === one)?.open).toBe(true);
    expect(mac().outline("expand", { id: one })).toBeNull();
    // The rendering it asks for comes by itself.
    await vi.waitFor(() => expect(flat(nodes()).find((n) => n.id === one)?.open).toBe(false));
    // The same tree again is not sent again.
    const outlines = sent("outline").length;
    render(shell);
    expect(sent("outline").length).toBe(outlines);
    mac().outline("expand", { id: one, open: true });
    render(shell);
    expect(flat(nodes()).find((n) => n.id === one)?.open).toBe(true);

    expect(mac().outline("conversions", { id: 999 })).toEqual([]);
    expect(mac().outline("conversions", {})).toEqual([]);
    const conversions = mac().outline("conversions", { id: idOf("p") }) as { tag: string; label: string; enabled: boolean }[];
    expect(conversions.find((c) => c.tag === "w-section")).toEqual({ tag: "w-section", label: "Section", enabled: true });

    mac().outline("select", { id: idOf("2 Two") });
    render(shell);
    expect(flat(nodes()).find((n) => n.current)?.text).toBe("2 Two");

    mac().outline("convert", { id: idOf("p"), to: "w-subsection" });
    expect(shell.root.querySelector("w-subsection")?.textContent).toContain("p");
    const html = shell.root.innerHTML;
    mac().outline("convert", { id: idOf("2 Two"), to: "w-nonsense" });
    mac().outline("twirl", { id: idOf("2 Two") });
    mac().outline("select", { id: 999 });
    expect(shell.root.innerHTML).toBe(html);
  });

  it("drops nodes where the host says, and a heading takes the level under its new parent", () => {
    const shell = hostPage(
      `<w-section>${t("One")}</w-section><w-paragraph>${t("p‸")}</w-paragraph>` +
        `<w-subsection>${t("Sub")}</w-subsection><w-paragraph>${t("q")}</w-paragraph>` +
        `<w-section>${t("Two")}</w-section><w-paragraph>${t("r")}</w-paragraph>`,
    );
    const order = (): string[] => Array.from(shell.root.children, (c) => `${c.localName.slice(2)} ${c.textContent?.replaceAll("\u200b", "")}`);
    const runs = vi.spyOn(shell.text, "run");

    // At the end of a paragraph node without children: nothing.
    mac().outline("drop", { id: idOf("1.1 Sub"), parent: idOf("p"), index: 0 });
    // An unknown parent, or an index that is no place: nothing.
    mac().outline("drop", { id: idOf("1.1 Sub"), parent: 999, index: 0 });
    mac().outline("drop", { id: idOf("1.1 Sub"), parent: null, index: -1 });
    expect(runs).not.toHaveBeenCalled();

    // At the top level, after everything: a section, moved with its paragraph.
    mac().outline("drop", { id: idOf("1.1 Sub"), parent: null, index: 9 });
    expect(runs).toHaveBeenLastCalledWith({ name: "outlineDrop", arg: { node: [2], to: { path: [], index: 6 }, level: 1 } });
    expect(order()).toEqual(["section One", "paragraph p", "section Two", "paragraph r", "section Sub", "paragraph q"]);
    render(shell);

    // Under a section, after its last element: a subsection again.
    mac().outline("drop", { id: idOf("3 Sub"), parent: idOf("1 One"), index: 5 });
    expect(runs).toHaveBeenLastCalledWith({ name: "outlineDrop", arg: { node: [4], to: { path: [], index: 2 }, level: 2 } });
    expect(order()).toEqual(["section One", "paragraph p", "subsection Sub", "paragraph q", "section Two", "paragraph r"]);
    render(shell);

    // Before a sibling: a paragraph keeps its kind.
    mac().outline("drop", { id: idOf("r"), parent: idOf("1 One"), index: 0 });
    expect(runs).toHaveBeenLastCalledWith({ name: "outlineDrop", arg: { node: [5], to: { path: [], index: 1 } } });
    expect(order()[1]).toBe("paragraph r");
  });
});

describe("the host's menu bar", () => {
  it("applies settings without storing them, a theme it does not know as Normal", () => {
    (globalThis as { tarvelMacSettings?: unknown }).tarvelMacSettings = { theme: "ocean" };
    const shell = hostPage(`<w-paragraph>${t("Hello‸")}</w-paragraph>`);
    expect(document.documentElement.getAttribute("data-theme")).toBe("ocean");
    mac().do("settings", { theme: "dark", colors: { dark: { caretColor: "#ff0000", deskColor: null } } });
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(shell.text.element.style.getPropertyValue("--caret-background")).toBe("#ff0000");
    mac().do("settings", { theme: "nope" });
    expect(document.documentElement.getAttribute("data-theme")).toBe("normal");
    expect(shell.settings.settings.theme).toBe("normal");
    expect(localStorage.getItem(SETTINGS_KEY)).toBeNull();
  });

  it("chooses views and steps the page view, and tells the host of each change once", () => {
    const shell = hostPage(`<w-paragraph>${t("Hello‸")}</w-paragraph>`);
    const app = document.getElementById("app") as HTMLElement;
    const count = sent("menus").length;
    mac().do("view", "side");
    expect(app.classList.contains("side")).toBe(true);
    expect(shell.panes.visible).toBe(true);
    expect(sent("menus").length).toBe(count + 1);
    expect(last("menus").view).toBe("side");
    mac().do("view", "sideways");
    mac().do("somersault");
    expect(sent("menus").length).toBe(count + 1);
    expect(shell.menu.view).toBe("side");

    mac().do("zoomIn");
    expect(shell.menu.pageView.size).toBe(1.1);
    expect(last("menus").zoom).toBe(1.1);
    mac().do("fill");
    expect(shell.menu.pageView.width).toBeNull();
    mac().do("wider");
    expect(shell.menu.pageView.width).toBeNull();
    mac().do("narrower");
    expect(shell.menu.pageView.width).toBe(1520);
    expect(last("menus").width).toBe(1520);

    mac().do("debug");
    expect(last("menus")).toMatchObject({ debug: true, log: true });
    mac().do("debug");
    expect(last("menus")).toMatchObject({ debug: false, log: false });

    mac().do("execute", { name: "insertText", arg: "!" });
    expect(shell.root.textContent).toContain("Hello!");
    mac().do("documentSettings");
    expect(shell.settings.dialog.open).toBe(true);
  });

  it("exports, makes the PDF and saves the log through the page's own operations", async () => {
    const shell = hostPage(`<w-paragraph>${t("Hello‸")}</w-paragraph>`);
    const exportAll = vi.spyOn(shell.documents, "exportAll").mockResolvedValue(undefined);
    const exportPdf = vi.spyOn(shell.documents, "exportPdf").mockResolvedValue(undefined);
    const saveLog = vi.spyOn(shell.menu, "saveLog").mockResolvedValue(undefined);
    mac().do("export");
    mac().do("exportPdf");
    mac().do("saveLog");
    await settle();
    expect([exportAll.mock.calls.length, exportPdf.mock.calls.length, saveLog.mock.calls.length]).toEqual([1, 1, 1]);
  });
});
