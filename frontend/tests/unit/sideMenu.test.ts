import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runCommand } from "../../src/editor/commands";
import { activeTemplate } from "../../src/editor/registry";
import { loadHtml } from "../../src/files/saved";
import type { FileService } from "../../src/shell/files";
import { readStoredLog, writeStoredLog, type LogData } from "../../src/ui/debugLog";
import {
  PAGE_KEY,
  VIEW_KEY,
  ZEN_KEY,
  readPageView,
  stepPageView,
  type PageView,
  type PageViewStep,
} from "../../src/ui/SideMenu";
import { buildPage, type PageShell } from "../../src/view/pageShell";
import { t, useDocumentTemplate } from "./helpers";

interface Saved {
  name: string;
  blob: Blob;
}

function page(): PageShell & { saved: Saved[] } {
  useDocumentTemplate();
  document.body.replaceChildren();
  const app = document.createElement("div");
  app.id = "app";
  document.body.append(app);
  const root = document.createElement("w-body");
  root.innerHTML = `<w-paragraph>${t("Hello")}</w-paragraph>`;
  const saved: Saved[] = [];
  const files: FileService = {
    open: () => Promise.resolve(undefined),
    save: (name, blob) => {
      saved.push({ name, blob });
      return Promise.resolve({ name, place: undefined });
    },
    placeOf: () => undefined,
  };
  const shell = buildPage(app, root, undefined, { files, documents: { hooks: false, alert: () => undefined, confirm: () => true } });
  return { ...shell, saved };
}

const frame = (): Promise<void> => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
const settle = async (): Promise<void> => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe("the stored page view", () => {
  it.each([
    ["no record: the zoom of the user settings", null, { zoom: 2 }, { width: 800, size: 2 }],
    ["no record, a zoom out of range", null, { zoom: 5 }, { width: 800, size: 1 }],
    ["Fill is stored as null", { width: null, size: 1.5 }, null, { width: null, size: 1.5 }],
    ["the slider's Fill stop is no stored width", { width: 1620 }, null, { width: 800, size: 1 }],
    ["field by field", { width: 1000, size: 0.2 }, { zoom: 2 }, { width: 1000, size: 1 }],
    ["a text is no width", { width: "900", size: 3 }, null, { width: 800, size: 3 }],
    ["a record that is no object", [1, 2], null, { width: 800, size: 1 }],
  ])("%s", (_, stored, settings, expected) => {
    if (stored !== null) localStorage.setItem(PAGE_KEY, JSON.stringify(stored));
    if (settings !== null) localStorage.setItem("tarvel.settings", JSON.stringify(settings));
    expect(readPageView()).toEqual(expected);
  });

  it("reads unparsable JSON as the defaults", () => {
    localStorage.setItem(PAGE_KEY, "{width");
    expect(readPageView()).toEqual({ width: 800, size: 1 });
  });

  it.each<[PageView, PageViewStep, PageView]>([
    [{ width: 800, size: 1 }, "zoomIn", { width: 800, size: 1.1 }],
    [{ width: 800, size: 2.95 }, "zoomIn", { width: 800, size: 3 }],
    [{ width: 800, size: 0.5 }, "zoomOut", { width: 800, size: 0.5 }],
    [{ width: 800, size: 2.5 }, "actualSize", { width: 800, size: 1 }],
    [{ width: 1500, size: 1 }, "wider", { width: 1600, size: 1 }],
    [{ width: 1520, size: 1 }, "wider", { width: null, size: 1 }],
    [{ width: null, size: 1 }, "wider", { width: null, size: 1 }],
    [{ width: null, size: 1 }, "narrower", { width: 1520, size: 1 }],
    [{ width: 450, size: 1 }, "narrower", { width: 400, size: 1 }],
    [{ width: 800, size: 1 }, "fill", { width: null, size: 1 }],
    [{ width: null, size: 1 }, "fill", { width: 800, size: 1 }],
  ])("steps %o by %s to %o", (from, step, to) => {
    expect(stepPageView(from, step)).toEqual(to);
  });
});

describe("the side menu", () => {
  it("has its buttons in order, each named by its tooltip, none taking the focus from the text", () => {
    const shell = page();
    const buttons = Array.from(document.querySelectorAll<HTMLButtonElement>("aside.menu .menu-button"));
    expect(buttons.map((b) => [b.querySelector(".label")?.textContent, b.title, b.getAttribute("aria-label") === b.title])).toEqual([
      ["New", "New", true],
      ["Open", "Open", true],
      ["Save", "Save", true],
      ["Export", "Export: Quorel, PDF, Word and HTML", true],
      ["PDF", "Export PDF", true],
      ["View", "View: Write", true],
      ["Settings", "Settings", true],
      ["Debug", "Debug mode", true],
      ["Log", "Save log", true],
    ]);
    expect(buttons.map((b) => b.querySelector("svg")?.getAttribute("viewBox"))).toEqual(Array(9).fill("0 0 24 24"));
    expect(shell.menu.buttons.log.hidden).toBe(true);
    for (const b of buttons) {
      expect(b.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }))).toBe(false);
    }
    expect(document.activeElement).toBe(shell.text.element);
  });

  it("disables Export, PDF, Side by side and Preview for a template without output", () => {
    const template = activeTemplate();
    const output = template.output;
    try {
      template.output = undefined;
      const { menu } = page();
      expect([menu.buttons.export.disabled, menu.buttons.pdf.disabled]).toEqual([true, true]);
      expect(["write", "focus", "side", "preview"].map((v) => menu.viewItems.get(v as never)?.disabled)).toEqual([false, false, true, true]);
    } finally {
      template.output = output;
    }
    const { menu } = page();
    expect([menu.buttons.export.disabled, menu.buttons.pdf.disabled]).toEqual([false, false]);
  });

  it("applies the stored page view at start without storing it, and stores every change", () => {
    localStorage.setItem(PAGE_KEY, JSON.stringify({ width: 800, size: 2 }));
    const { menu, text } = page();
    const style = (el: HTMLElement, name: string): string => el.style.getPropertyValue(name);
    const html = document.documentElement;
    expect([style(text.element, "--zoom"), style(text.element, "--page-max"), style(html, "--page-width")]).toEqual(["2", "400px", "800px"]);
    expect([menu.width.input.value, menu.width.value.textContent, menu.zoom.input.value, menu.zoom.value.textContent]).toEqual([
      "800",
      "800 px",
      "200",
      "200 %",
    ]);
    localStorage.removeItem(PAGE_KEY);

    menu.width.input.value = "1620";
    menu.width.input.dispatchEvent(new Event("input"));
    expect(menu.pageView).toEqual({ width: null, size: 2 });
    expect([style(text.element, "--page-max"), style(html, "--page-width"), menu.width.value.textContent]).toEqual(["none", "100vw", "Fill"]);
    expect(JSON.parse(localStorage.getItem(PAGE_KEY) ?? "")).toEqual({ width: null, size: 2 });

    menu.width.input.dispatchEvent(new MouseEvent("dblclick"));
    menu.zoom.input.dispatchEvent(new MouseEvent("dblclick"));
    expect(menu.pageView).toEqual({ width: 800, size: 1 });
    expect(menu.width.input.value).toBe("800");
    menu.zoom.input.value = "150";
    menu.zoom.input.dispatchEvent(new Event("input"));
    expect([style(text.element, "--zoom"), style(text.element, "--page-max")]).toEqual(["1.5", `${800 / 1.5}px`]);
  });

  it("names the zoom hint as the zoom slider's description", () => {
    const { menu } = page();
    const hint = document.getElementById("editor-text-zoom-hint");
    expect(hint?.localName).toBe("small");
    expect(hint?.textContent).toBe("Only on the screen: the PDF does not change.");
    expect(menu.zoom.input.getAttribute("aria-describedby")).toBe("editor-text-zoom-hint");
    const label = (input: HTMLInputElement): string | null | undefined =>
      document.querySelector(`label[for="${input.id}"]`)?.textContent;
    expect([label(menu.width.input), label(menu.zoom.input)]).toEqual(["Page width", "Editor text zoom"]);
    expect([menu.width.input.min, menu.width.input.max, menu.width.input.step]).toEqual(["400", "1620", "20"]);
    expect([menu.zoom.input.min, menu.zoom.input.max, menu.zoom.input.step]).toEqual(["50", "300", "10"]);
  });
});

describe("the views", () => {
  it("arrange the page, the panes and the sliders; only Focus is recorded", () => {
    localStorage.setItem(ZEN_KEY, "on");
    const { menu, panes } = page();
    const app = document.getElementById("app") as HTMLElement;
    const state = () => ({
      classes: ["side", "preview-view", "no-outline"].filter((c) => app.classList.contains(c)),
      visible: panes.visible,
      only: panes.element.classList.contains("preview-only"),
      sliders: [menu.width.input.disabled, menu.width.value.hidden, menu.zoom.input.disabled, menu.zoom.value.hidden],
      tip: menu.buttons.view.title,
      ticked: Array.from(menu.viewItems).filter(([, item]) => item.getAttribute("aria-checked") === "true").map(([id]) => id),
    });
    // The old key meant Focus.
    expect(menu.view).toBe("focus");

    menu.setView("side");
    expect(state()).toEqual({
      classes: ["side", "no-outline"],
      visible: true,
      only: false,
      sliders: [true, true, false, false],
      tip: "View: Side by side",
      ticked: ["side"],
    });
    expect([localStorage.getItem(VIEW_KEY), localStorage.getItem(ZEN_KEY)]).toEqual([null, null]);

    menu.setView("preview");
    expect(state()).toMatchObject({ classes: ["preview-view", "no-outline"], visible: true, only: true, sliders: [false, false, true, true] });
    menu.setView("focus");
    expect(state()).toMatchObject({ classes: ["no-outline"], visible: false, only: false, tip: "View: Focus" });
    expect(localStorage.getItem(VIEW_KEY)).toBe("focus");
    menu.setView("write");
    expect(state()).toMatchObject({ classes: [], visible: false, tip: "View: Write", ticked: ["write"] });
    expect(localStorage.getItem(VIEW_KEY)).toBeNull();
  });

  it.each([
    [VIEW_KEY, "focus", "focus"],
    [VIEW_KEY, "side", "write"],
    [ZEN_KEY, "no-outline", "focus"],
    [ZEN_KEY, "zen", "focus"],
    [ZEN_KEY, "off", "write"],
  ])("start with %s = %s in %s", (key, value, view) => {
    localStorage.setItem(key, value);
    expect(page().menu.view).toBe(view);
  });

  it("return to Write when the Preview closes in Side by side, and the Preview reopens at its width", () => {
    const { menu, panes } = page();
    menu.setView("side");
    panes.resize(0.5);
    panes.resize(0.1);
    expect([panes.visible, panes.share, menu.view]).toEqual([false, 0.5, "write"]);
    menu.setView("side");
    expect([panes.visible, panes.share]).toEqual([true, 0.5]);
  });
});

describe("the View menu", () => {
  it("opens beside the View button, stays open while a view is chosen and closes on ×, Escape and a click outside", () => {
    const { menu } = page();
    const open = (): void => menu.buttons.view.click();
    expect(menu.viewMenu.hidden).toBe(true);
    open();
    expect(menu.viewMenu.hidden).toBe(false);
    expect(menu.viewMenu.getAttribute("role")).toBe("menu");
    menu.viewItems.get("focus")?.click();
    expect([menu.viewMenu.hidden, menu.view]).toEqual([false, "focus"]);
    menu.width.input.click();
    expect(menu.viewMenu.hidden).toBe(false);

    (menu.viewMenu.querySelector("button.close") as HTMLButtonElement).click();
    expect(menu.viewMenu.hidden).toBe(true);
    open();
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(menu.viewMenu.hidden).toBe(true);
    open();
    document.body.click();
    expect(menu.viewMenu.hidden).toBe(true);
    open();
    open();
    expect(menu.viewMenu.hidden).toBe(true);
  });

  it("names each view with what it shows", () => {
    const { menu } = page();
    expect(Array.from(menu.viewItems.values(), (item) => [item.querySelector(".name")?.textContent, item.querySelector(".shows")?.textContent])).toEqual([
      ["Write", "The Outline and the text"],
      ["Focus", "The text"],
      ["Side by side", "The text and the Preview"],
      ["Preview", "The Preview"],
    ]);
  });
});

describe("the splitter", () => {
  it("is a vertical separator over 20 to 80 in the tab order, stepped by the arrow keys", () => {
    const { menu, panes } = page();
    menu.setView("side");
    const splitter = panes.splitter;
    expect([splitter.getAttribute("role"), splitter.getAttribute("aria-orientation"), splitter.getAttribute("aria-label")]).toEqual([
      "separator",
      "vertical",
      "Preview width",
    ]);
    expect([splitter.getAttribute("aria-valuemin"), splitter.getAttribute("aria-valuemax"), splitter.tabIndex]).toEqual(["20", "80", 0]);
    const key = (k: string): void => void splitter.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
    key("ArrowLeft");
    expect([panes.share, splitter.getAttribute("aria-valuenow"), panes.element.style.getPropertyValue("--preview-share")]).toEqual([
      0.42,
      "42",
      "42%",
    ]);
    panes.resize(0.8);
    key("ArrowLeft");
    expect(panes.share).toBe(0.8);
    panes.resize(0.2);
    key("ArrowRight");
    expect([panes.visible, panes.share, menu.view]).toEqual([false, 0.2, "write"]);
  });
});

describe("debug mode", () => {
  it("marks the text, logs every command and stores the log once a frame, and finished when it ends", async () => {
    const { menu, session, text } = page();
    menu.setDebug(true);
    expect(text.element.hasAttribute("data-debug")).toBe(true);
    expect(menu.buttons.debug.getAttribute("aria-pressed")).toBe("true");
    expect([menu.buttons.log.hidden, menu.buttons.log.title]).toEqual([false, "Save log"]);
    const before = session.editor.root.innerHTML;
    for (const letter of "abc") runCommand(session, { name: "insertText", arg: letter });
    await frame();
    await settle();
    const stored = await readStoredLog();
    expect(stored?.finished).toBe(false);
    expect(stored?.data.document.html).toBe(before);
    expect(new Set(stored?.data.steps.map((s) => s.hash)).size).toBe(3);

    menu.setDebug(false);
    await settle();
    expect((await readStoredLog())?.finished).toBe(true);
    expect([text.element.hasAttribute("data-debug"), menu.buttons.debug.getAttribute("aria-pressed"), menu.buttons.log.hidden]).toEqual([
      false,
      "false",
      true,
    ]);
    expect(session.log).toBeNull();
  });

  it("starts a fresh log at every load of a document", () => {
    const { menu, session, documents } = page();
    menu.setDebug(true);
    runCommand(session, { name: "insertText", arg: "a" });
    const first = session.log;
    documents.newDocument();
    expect(session.log).not.toBe(first);
    const data = (session.log as unknown as { data: LogData }).data;
    expect(data.steps).toEqual([]);
    expect(data.document.html).toBe(session.editor.root.innerHTML);
  });

  it("writes the fixes of repair to the debug output and checks the document after every notification", () => {
    const { menu, session } = page();
    const debug = vi.spyOn(console, "debug").mockImplementation(() => undefined);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    menu.setDebug(true);
    expect(error).not.toHaveBeenCalled();
    loadHtml(session.editor, "<w-paragraph>plain</w-paragraph>");
    expect(debug.mock.calls.some(([m]) => /^repair: \S+ at w-body > w-paragraph/.test(String(m)))).toBe(true);

    // Changed behind the editor's back: the check finds what repair would change.
    session.editor.root.append(document.createElement("w-paragraph"));
    session.notify({ name: "poke" });
    expect(error.mock.calls.some(([m]) => /^invalid document after poke: \S+ at w-body/.test(String(m)))).toBe(true);
    const outside = document.createTextNode("x");
    session.editor.selection = { anchor: { node: outside, offset: 0 }, focus: { node: outside, offset: 0 } };
    menu.check("select");
    expect(error).toHaveBeenLastCalledWith("after select, the selection points to a node outside the document");

    menu.setDebug(false);
    debug.mockClear();
    loadHtml(session.editor, "<w-paragraph>plain</w-paragraph>");
    expect(debug).not.toHaveBeenCalled();
  });

  it("offers an unfinished log of an earlier page until it is saved", async () => {
    const { menu: first, session } = page();
    first.setDebug(true);
    runCommand(session, { name: "insertText", arg: "a" });
    await frame();
    await settle();
    const left = await readStoredLog();
    expect(left?.finished).toBe(false);

    const next = page();
    await settle();
    expect([next.menu.buttons.log.hidden, next.menu.buttons.log.title]).toEqual([false, "Save the log of the previous session"]);
    await next.menu.saveLog();
    expect(next.saved).toHaveLength(1);
    const date = new Date((left as { data: LogData }).data.meta.date);
    expect(next.saved[0].name).toBe(
      `session-${date.getFullYear()}${String(date.getMonth() + 1).padStart(2, "0")}${String(date.getDate()).padStart(2, "0")}-` +
        `${[date.getHours(), date.getMinutes(), date.getSeconds()].map((n) => String(n).padStart(2, "0")).join("")}.tarvel-log.json`,
    );
    expect(next.saved[0].blob.type).toBe("application/json");
    expect(JSON.parse(await next.saved[0].blob.text())).toEqual(left?.data);
    expect(next.menu.buttons.log.hidden).toBe(true);
    expect((await readStoredLog())?.finished).toBe(true);

    const third = page();
    await settle();
    expect(third.menu.buttons.log.hidden).toBe(true);
  });

  it("lets a new log replace the earlier page's", async () => {
    await writeStoredLog({ data: { format: "tarvel-log" } as LogData, finished: false });
    const { menu } = page();
    await settle();
    expect(menu.buttons.log.title).toBe("Save the log of the previous session");
    menu.setDebug(true);
    expect(menu.buttons.log.title).toBe("Save log");
    await menu.saveLog();
    menu.setDebug(false);
    await settle();
    expect((await readStoredLog())?.data.format).toBe("tarvel-log");
    expect((await readStoredLog())?.data.steps).toEqual([]);
  });
});
