// The shipped page inside a native host, played by an init script that installs
// the WebKit message handler `tarvel`, records every message the page posts and
// answers `document` and `link`.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { strToU8, zipSync } from "fflate";
import type { Page } from "playwright-core";
import { startApp, type TestApp } from "./browser";

let app: TestApp;
beforeAll(async () => {
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
});

const Z = "\u200b";

interface Posted {
  call: string;
  [field: string]: unknown;
}

interface HostNode {
  id: number;
  text: string;
  open: boolean;
  children: HostNode[];
}

declare global {
  interface Window {
    hostPosted: Posted[];
    hostReplies: Record<string, unknown>;
  }
}

function tarvelFile(template: string, html: string): string {
  const manifest = { format: "tarvel", formatVersion: 1, template, templateVersion: 1, tarvelVersion: "0000000" };
  const bytes = zipSync({ "manifest.json": strToU8(JSON.stringify(manifest)), "document.html": strToU8(`<w-body>${html}</w-body>`) });
  return Buffer.from(bytes).toString("base64");
}

const t = (text: string): string => Z + text + Z;

const DOCUMENT =
  `<w-title>${t("Host")}</w-title><w-section>${t("Intro")}</w-section><w-paragraph>${t("Hello world")}</w-paragraph>` +
  `<w-subsection>${t("Detail")}</w-subsection><w-paragraph>${t("More")}</w-paragraph>`;

/** A page inside the mock host, which hands over a document when given one. */
async function hostPage(options: { document?: { name: string; data: string }; settings?: unknown; query?: string } = {}): Promise<Page> {
  const page = await app.open(async (p) => {
    await p.addInitScript(
      ({ document, settings }) => {
        window.hostPosted = [];
        window.hostReplies = { document: document ?? null, link: null };
        if (settings !== undefined) (window as { tarvelMacSettings?: unknown }).tarvelMacSettings = settings;
        (window as { webkit?: unknown }).webkit = {
          messageHandlers: {
            tarvel: {
              postMessage(message: Posted) {
                window.hostPosted.push(JSON.parse(JSON.stringify(message)));
                return Promise.resolve(window.hostReplies[message.call] ?? null);
              },
            },
          },
        };
      },
      { document: options.document, settings: options.settings },
    );
  }, options.query ?? "");
  page.on("dialog", (dialog) => void dialog.accept());
  return page;
}

async function ready(page: Page, title: string): Promise<void> {
  await page.waitForFunction(
    (title) => document.querySelector("#app.mac-app .text > w-body > w-title")?.textContent?.includes(title) && document.activeElement?.classList.contains("text"),
    title,
  );
}

const posted = (page: Page, call: string): Promise<Posted[]> => page.evaluate((call) => window.hostPosted.filter((m) => m.call === call), call);
const count = async (page: Page, call: string): Promise<number> => (await posted(page, call)).length;
const last = async (page: Page, call: string): Promise<Posted> => {
  const all = await posted(page, call);
  return all[all.length - 1];
};
const waitCount = (page: Page, call: string, atLeast: number) =>
  page.waitForFunction(({ call, atLeast }) => window.hostPosted.filter((m) => m.call === call).length >= atLeast, { call, atLeast });

/** Lets the page's timers of up to that many milliseconds, set before now, run out. */
const pageWait = (page: Page, ms: number) => page.evaluate((ms) => new Promise((resolve) => setTimeout(resolve, ms)), ms);

const mac = (page: Page, handler: string, action: string, arg?: unknown): Promise<unknown> =>
  page.evaluate(
    ({ handler, action, arg }) => (window as unknown as { tarvelMac: Record<string, (a: string, b: unknown) => unknown> }).tarvelMac[handler](action, arg),
    { handler, action, arg },
  );

async function nodeId(page: Page, text: string): Promise<number> {
  const outline = await last(page, "outline");
  const flat = (nodes: HostNode[]): HostNode[] => nodes.flatMap((n) => [n, ...flat(n.children)]);
  const node = flat(outline.nodes as HostNode[]).find((n) => n.text === text);
  if (!node) throw new Error(`no node ${text}`);
  return node.id;
}

const bodyHtml = (page: Page) => page.evaluate(() => document.querySelector("#app .text > w-body")?.innerHTML ?? "");

describe("the page in a native host", () => {
  test("hides its own bars, keeps one column, opens the host's document with neither splash nor chooser, and autosaves nothing", async () => {
    const page = await hostPage({ document: { name: "host.tarvel", data: tarvelFile("document", DOCUMENT) }, query: "?choose&splash" });
    await ready(page, "Host");
    const shape = await page.evaluate(() => {
      const app = document.getElementById("app") as HTMLElement;
      const shown = (selector: string) => getComputedStyle(app.querySelector(selector) as Element).display !== "none";
      return {
        classes: ["tarvel", "mac-app"].filter((c) => app.classList.contains(c)),
        menu: shown("aside.menu"),
        outline: shown("nav.outline"),
        toolbar: shown(".toolbar"),
        columns: getComputedStyle(app).gridTemplateColumns.split(" ").length,
        editorWidth: Math.round((app.querySelector("section.editor") as HTMLElement).getBoundingClientRect().width),
        dialogs: document.querySelectorAll("dialog.splash, dialog.chooser").length,
        tab: sessionStorage.getItem("tarvel.tab"),
      };
    });
    expect(shape).toEqual({ classes: ["tarvel", "mac-app"], menu: false, outline: false, toolbar: false, columns: 1, editorWidth: 1000, dialogs: 0, tab: null });
    expect(await count(page, "document")).toBe(1);

    // Typing, and more than the autosave's half second after it: no record.
    await page.keyboard.type("abc");
    await pageWait(page, 700);
    const databases = await page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name));
    expect(databases).not.toContain("tarvel-autosave");
    // The settings dialog is the document's alone.
    await mac(page, "do", "documentSettings");
    expect(await page.evaluate(() => document.querySelector("dialog.settings[open] h2")?.textContent)).toBe("Document Settings");
    expect(await page.locator("dialog.settings #settings-editor-tab").count()).toBe(0);
    await page.close();
  });

  test("a document of another template sends the page to that template's address, where it opens", async () => {
    const page = await hostPage({ document: { name: "old.tarvel", data: tarvelFile("micro", DOCUMENT) } });
    await page.waitForURL(/\?template=micro$/);
    await ready(page, "Host");
    expect(await page.evaluate(() => document.querySelector("#app .text > w-body")?.getAttribute("look"))).toBe("micro");
    expect(await count(page, "document")).toBe(1);
    await page.close();
  });
});

describe("the menu state", () => {
  test("carries the theme's colours, follows the host's settings and views, and steps the page view", async () => {
    const page = await hostPage({ settings: { theme: "dark" } });
    await ready(page, "");
    const first = await last(page, "menus");
    expect(first).toMatchObject({ view: "write", preview: true, export: true, documentSettings: true, width: 800, zoom: 1 });
    expect(first).toMatchObject({ caret: "#ffffff", desk: "#1b2433", colors: { background: "#101012", icon: "#d2d2d6", active: "#ffffff", disabled: "#4a4a50", surface: "#222225" } });

    const red = async () =>
      ((await last(page, "toolbar")).controls as { id: string; items?: { label: string; color?: string }[] }[])
        .find((c) => c.id === "color")
        ?.items?.find((i) => i.label === "Red")?.color;
    expect(await red()).toBe("#ff7b72");
    await mac(page, "do", "settings", { theme: "nope" });
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("normal");
    // The toolbar's colours follow the theme without waiting for a command.
    expect(await red()).toBe("#c62828");
    expect(await last(page, "menus")).toMatchObject({ caret: "#000000", desk: "#86b3e6", colors: { background: "#1a1a1a" } });
    // A palette theme's mixed colours come out as colours too.
    await mac(page, "do", "settings", { theme: "nord" });
    expect((await last(page, "menus")).colors).toMatchObject({ background: "#1f242d", active: "#ffffff" });
    expect((await last(page, "menus")).colors).not.toMatchObject({ disabled: "#000000" });
    expect(await page.evaluate(() => localStorage.getItem("tarvel.settings"))).toBeNull();

    const menus = await count(page, "menus");
    await mac(page, "do", "view", "side");
    await page.waitForFunction(() => !(document.querySelector(".panes > .preview") as HTMLElement).hidden);
    expect(await page.evaluate(() => document.getElementById("app")?.classList.contains("side"))).toBe(true);
    expect(await count(page, "menus")).toBe(menus + 1);
    expect((await last(page, "menus")).view).toBe("side");

    const pageView = async (action: string) => {
      await mac(page, "do", action);
      const m = await last(page, "menus");
      return [m.width, m.zoom];
    };
    expect(await pageView("zoomIn")).toEqual([800, 1.1]);
    expect(await pageView("fill")).toEqual([null, 1.1]);
    expect(await pageView("wider")).toEqual([null, 1.1]);
    expect(await pageView("narrower")).toEqual([1520, 1.1]);
    await page.close();
  });
});

describe("the outline", () => {
  test("opens and closes nodes, answers conversions, and moves nodes the host drops", async () => {
    const page = await hostPage({ document: { name: "host.tarvel", data: tarvelFile("document", DOCUMENT) } });
    await ready(page, "Host");
    await mac(page, "outline", "select", { id: await nodeId(page, "1.1 Detail") });
    await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
    const intro = await nodeId(page, "1 Intro");
    await page.waitForFunction(
      (id) => (window.hostPosted.filter((m) => m.call === "outline").at(-1)?.nodes as HostNode[]).find((n) => n.id === id)?.open === true,
      intro,
    );
    expect(await mac(page, "outline", "expand", { id: intro })).toBeNull();
    await page.waitForFunction(
      (id) => (window.hostPosted.filter((m) => m.call === "outline").at(-1)?.nodes as HostNode[]).find((n) => n.id === id)?.open === false,
      intro,
    );
    expect(await mac(page, "outline", "conversions", { id: 4242 })).toEqual([]);
    expect(await mac(page, "outline", "conversions", { id: await nodeId(page, "Hello world") })).toContainEqual({ tag: "w-section", label: "Section", enabled: true });

    const before = await bodyHtml(page);
    await mac(page, "outline", "drop", { id: await nodeId(page, "1.1 Detail"), parent: await nodeId(page, "Hello world"), index: 0 });
    expect(await bodyHtml(page)).toBe(before);

    await mac(page, "outline", "drop", { id: await nodeId(page, "1.1 Detail"), parent: null, index: 99 });
    expect(await page.evaluate(() => Array.from(document.querySelectorAll("#app .text > w-body > *"), (el) => el.localName))).toEqual([
      "w-title", "w-section", "w-paragraph", "w-section", "w-paragraph",
    ]);
    await page.waitForFunction(() => (window.hostPosted.filter((m) => m.call === "outline").at(-1)?.nodes as HostNode[]).some((n) => n.text === "2 Detail"));
    await page.close();
  });
});

describe("the toolbar", () => {
  test("sends the quick model for each update and the computed one once they rest; an unchanged state sends nothing", async () => {
    const page = await hostPage({ document: { name: "host.tarvel", data: tarvelFile("document", DOCUMENT) } });
    await ready(page, "Host");
    // In the first section, which cannot become a subsection.
    await mac(page, "outline", "select", { id: await nodeId(page, "1 Intro") });
    await pageWait(page, 350);
    const disabled = (m: Posted) =>
      (m.controls as { id: string; links?: { items: { enabled: boolean }[] | null }[] }[])
        .find((c) => c.id === "chain")
        ?.links?.flatMap((l) => l.items ?? [])
        .filter((i) => !i.enabled).length ?? 0;
    const start = await count(page, "toolbar");
    // Both updates in one go, well within the delay: the messages as they stand right after them.
    const quick = await page.evaluate(() => {
      const mac = (window as unknown as { tarvelMac: Record<string, (a: string, b: unknown) => unknown> }).tarvelMac;
      mac.toolbar("execute", { name: "insertText", arg: "a" });
      mac.toolbar("execute", { name: "insertText", arg: "b" });
      return window.hostPosted.filter((m) => m.call === "toolbar");
    });
    expect(quick.length).toBe(start + 2);
    expect(quick.slice(start).map(disabled)).toEqual([0, 0]);
    await waitCount(page, "toolbar", start + 3);
    expect(disabled(await last(page, "toolbar"))).toBeGreaterThan(0);
    // A later timer than any the updates set: nothing more came.
    await pageWait(page, 350);
    expect(await count(page, "toolbar")).toBe(start + 3);

    // The same state again: the reference form is already "full".
    await mac(page, "toolbar", "referenceForm", "full");
    await pageWait(page, 350);
    expect(await count(page, "toolbar")).toBe(start + 3);
    await page.close();
  });

  test("asks the host for a link and applies its answer; Ctrl+Enter asks for the Insert pop-up at the caret", async () => {
    const page = await hostPage({ document: { name: "host.tarvel", data: tarvelFile("document", DOCUMENT) } });
    await ready(page, "Host");
    await mac(page, "outline", "select", { id: await nodeId(page, "Hello world") });
    await page.keyboard.press("Shift+End");
    // The browser moves its selection for Shift+End and End and tells the page in a
    // task of its own, which a busy page may take after the next key: a user's next
    // key comes later than that, so the test waits as one would.
    await pageWait(page, 100);
    await page.evaluate(() => (window.hostReplies.link = "a@b.c"));
    await page.keyboard.press("Control+k");
    await page.waitForSelector('#app w-paragraph [href="mailto:a@b.c"]');
    expect((await last(page, "link")).href).toBeNull();

    const html = await bodyHtml(page);
    await page.evaluate(() => (window.hostReplies.link = null));
    await mac(page, "toolbar", "link");
    await waitCount(page, "link", 2);
    expect((await last(page, "link")).href).toBe("mailto:a@b.c");
    await pageWait(page, 0);
    expect(await bodyHtml(page)).toBe(html);

    await page.keyboard.press("End");
    await pageWait(page, 100);
    await page.keyboard.press("Control+Enter");
    await waitCount(page, "popUp", 1);
    const caret = await page.evaluate(() => {
      const range = (getSelection() as Selection).getRangeAt(0);
      const box = range.getClientRects()[0] ?? range.getBoundingClientRect();
      return { x: box.left, y: box.bottom };
    });
    // The caret's box can move by a fraction of a pixel once the page settles
    // (text measured again after the link edit); the pop-up only needs the
    // caret's place to the pixel.
    const popUp = await last(page, "popUp");
    expect({ call: popUp.call, id: popUp.id }).toEqual({ call: "popUp", id: "insert" });
    expect(Object.keys(popUp).sort()).toEqual(["call", "id", "x", "y"]);
    expect(Math.abs(Number(popUp.x) - caret.x)).toBeLessThan(0.5);
    expect(Math.abs(Number(popUp.y) - caret.y)).toBeLessThan(0.5);
    expect(caret.x).toBeGreaterThan(0);
    expect(await page.locator(".toolbar .insert-menu:not([hidden])").count()).toBe(0);
    await page.close();
  });
});
