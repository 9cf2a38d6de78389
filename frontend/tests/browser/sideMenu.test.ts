// The shipped page's side menu: the View menu and its sliders, the splitter
// between text and Preview, the views across a reload, and debug mode's log.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { readFile } from "node:fs/promises";
import type { Page } from "playwright-core";
import { startApp, type TestApp } from "./browser";

let app: TestApp;
beforeAll(async () => {
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
});

async function ready(page: Page): Promise<void> {
  await page.waitForSelector("#app aside.menu button.view");
  await page.waitForSelector("#app .text > w-body > w-title");
  await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
}

async function openPage(): Promise<Page> {
  const page = await app.open();
  // A reload after typing asks nothing: the page leaves at once.
  page.on("dialog", (dialog) => void dialog.accept());
  await ready(page);
  return page;
}

async function reload(page: Page): Promise<void> {
  await page.reload();
  await ready(page);
}

async function chooseView(page: Page, view: string): Promise<void> {
  if (await page.locator(".view-menu").isHidden()) await page.click("aside.menu button.view");
  await page.click(`.view-menu [data-view="${view}"]`);
}

const viewState = (page: Page) =>
  page.evaluate(() => ({
    tip: document.querySelector("aside.menu button.view")?.getAttribute("title"),
    classes: ["side", "preview-view", "no-outline"].filter((c) => document.getElementById("app")?.classList.contains(c)),
    preview: !(document.querySelector(".panes > .preview") as HTMLElement).hidden,
  }));

const previewWidth = (page: Page): Promise<number> =>
  page.evaluate(() => (document.querySelector(".panes > .preview") as HTMLElement).getBoundingClientRect().width);

describe("the View menu", () => {
  test("closes on Escape, a click outside and ×, and stays open while a view is chosen", async () => {
    const page = await openPage();
    const menu = page.locator(".view-menu");
    await page.click("aside.menu button.view");
    expect(await menu.isVisible()).toBe(true);
    await page.click('.view-menu [data-view="focus"]');
    await page.click('.view-menu [data-view="write"]');
    expect(await menu.isVisible()).toBe(true);
    await page.keyboard.press("Escape");
    expect(await menu.isHidden()).toBe(true);

    await page.click("aside.menu button.view");
    await page.mouse.click(700, 400);
    expect(await menu.isHidden()).toBe(true);

    await page.click("aside.menu button.view");
    await page.click(".view-menu button.close");
    expect(await menu.isHidden()).toBe(true);
    // The menu sits 4 pixels right of the View button, at its top.
    await page.click("aside.menu button.view");
    const [button, box] = await Promise.all([
      page.locator("aside.menu button.view").boundingBox(),
      menu.boundingBox(),
    ]);
    expect(box && button && [box.x - (button.x + button.width), box.y - button.y]).toEqual([4, 0]);
    await page.close();
  });

  test("keeps the page as wide on the screen at any zoom, and double-clicking the width gives 800 also from Fill", async () => {
    const page = await openPage();
    await page.setViewportSize({ width: 1400, height: 800 });
    await chooseView(page, "focus");
    const zoom = page.locator("#editor-text-zoom");
    await zoom.focus();
    for (let i = 0; i < 10; i++) await page.keyboard.press("ArrowRight");
    const measured = await page.evaluate(() => ({
      zoom: document.querySelector(".view-menu .slider:nth-child(2) output")?.textContent,
      width: (document.querySelector(".text > w-body") as HTMLElement).getBoundingClientRect().width,
    }));
    expect(measured.zoom).toBe("200 %");
    expect(Math.abs(measured.width - 800)).toBeLessThan(1);

    const width = page.locator("#page-width");
    await width.focus();
    await page.keyboard.press("End");
    const valueOf = () => page.evaluate(() => document.querySelector(".view-menu .slider output")?.textContent);
    expect(await valueOf()).toBe("Fill");
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem("tarvel.page"))) ?? "")).toEqual({ width: null, size: 2 });
    await width.dblclick();
    expect([await valueOf(), await width.inputValue()]).toEqual(["800 px", "800"]);
    await page.close();
  });

  test("reads a stored width of 1620 as 800", async () => {
    const page = await openPage();
    await page.evaluate(() => localStorage.setItem("tarvel.page", JSON.stringify({ width: 1620 })));
    await reload(page);
    const state = await page.evaluate(() => ({
      slider: (document.getElementById("page-width") as HTMLInputElement).value,
      max: (document.querySelector(".text") as HTMLElement).style.getPropertyValue("--page-max"),
    }));
    expect(state).toEqual({ slider: "800", max: "800px" });
    await page.close();
  });
});

describe("the views", () => {
  test("Side by side does not survive a reload, Focus does", async () => {
    const page = await openPage();
    await chooseView(page, "side");
    expect(await viewState(page)).toEqual({ tip: "View: Side by side", classes: ["side", "no-outline"], preview: true });
    await reload(page);
    expect(await viewState(page)).toEqual({ tip: "View: Write", classes: [], preview: false });
    await chooseView(page, "focus");
    await reload(page);
    expect(await viewState(page)).toEqual({ tip: "View: Focus", classes: ["no-outline"], preview: false });
    await page.close();
  });
});

describe("the splitter", () => {
  test("dragged below a fifth closes the Preview, the view becomes Write, and Side by side reopens at the former width", async () => {
    const page = await openPage();
    await chooseView(page, "side");
    await page.keyboard.press("Escape");
    const panes = await page.locator(".panes").boundingBox();
    const splitter = await page.locator(".panes > .splitter").boundingBox();
    if (!panes || !splitter) throw new Error("no panes");
    const y = splitter.y + splitter.height / 2;
    const at = (share: number): number => panes.x + panes.width * (1 - share);

    // A first drag to about half.
    await page.mouse.move(splitter.x + splitter.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(at(0.5), y, { steps: 4 });
    expect(await page.evaluate(() => document.querySelector(".panes")?.classList.contains("dragging"))).toBe(true);
    await page.mouse.up();
    const before = await previewWidth(page);
    expect(Math.abs(before - panes.width * 0.5)).toBeLessThan(8);
    expect(await page.evaluate(() => document.querySelector(".panes")?.classList.contains("dragging"))).toBe(false);

    // Then nearly shut, and back out: once shut it stays shut for the rest of the drag.
    const now = await page.locator(".panes > .splitter").boundingBox();
    if (!now) throw new Error("no splitter");
    await page.mouse.move(now.x + now.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(at(0.1), y, { steps: 6 });
    await page.mouse.move(at(0.6), y, { steps: 3 });
    await page.mouse.up();
    expect(await viewState(page)).toEqual({ tip: "View: Write", classes: [], preview: false });

    await chooseView(page, "side");
    expect(Math.abs((await previewWidth(page)) - before)).toBeLessThan(1);
    await page.close();
  });

  test("Left Arrow at 0.8 keeps 0.8", async () => {
    const page = await openPage();
    await chooseView(page, "side");
    await page.keyboard.press("Escape");
    const splitter = page.locator(".panes > .splitter");
    await splitter.focus();
    for (let i = 0; i < 25; i++) await page.keyboard.press("ArrowLeft");
    expect(await splitter.getAttribute("aria-valuenow")).toBe("80");
    await page.keyboard.press("ArrowLeft");
    expect(await splitter.getAttribute("aria-valuenow")).toBe("80");
    await page.keyboard.press("ArrowRight");
    expect(await splitter.getAttribute("aria-valuenow")).toBe("78");
    await page.close();
  });
});

describe("the side menu's buttons", () => {
  test("carry their tooltips, and pressing one keeps the focus in the text", async () => {
    const page = await openPage();
    const tips = await page.evaluate(() =>
      Array.from(document.querySelectorAll("aside.menu .menu-button"), (b) => (b as HTMLElement).title),
    );
    expect(tips).toEqual([
      "New",
      "Open",
      "Save",
      "Export: Quorel, PDF, Word and HTML",
      "Export PDF",
      "View: Write",
      "Settings",
      "Debug mode",
      "Save log",
    ]);
    await page.click("aside.menu button.debug");
    await page.click("aside.menu button.view");
    expect(await page.evaluate(() => document.activeElement?.classList.contains("text"))).toBe(true);
    await page.close();
  });
});

type StoredLog = { data: { document: { html: string }; steps: { command: { name: string }; hash: string }[] }; finished: boolean };

const storedLog = (page: Page): Promise<StoredLog | undefined> =>
  page.evaluate(
    () =>
      new Promise<StoredLog | undefined>((resolve, reject) => {
        const open = indexedDB.open("tarvel", 1);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains("logs")) {
            db.close();
            resolve(undefined);
            return;
          }
          const get = db.transaction("logs").objectStore("logs").get("current");
          get.onsuccess = () => {
            db.close();
            resolve(get.result as StoredLog | undefined);
          };
          get.onerror = () => reject(get.error);
        };
      }),
  );

const logButton = (page: Page) =>
  page.evaluate(() => {
    const button = document.querySelector("aside.menu button.log") as HTMLElement;
    return { hidden: button.hidden, tip: button.title };
  });

describe("debug mode", () => {
  test("logs typing with a hash per step and offers the log of a closed page until it is saved", async () => {
    const page = await openPage();
    const before = await page.evaluate(() => document.querySelector("#app .text > w-body")?.innerHTML);
    await page.click("aside.menu button.debug");
    expect(await page.evaluate(() => document.querySelector("#app .text")?.hasAttribute("data-debug"))).toBe(true);
    expect(await logButton(page)).toEqual({ hidden: false, tip: "Save log" });
    await page.keyboard.type("abc");
    // Every letter is one step (the view may record a selection of its own beside them).
    const typed = async (): Promise<number> =>
      ((await storedLog(page))?.data.steps ?? []).filter((s) => s.command.name === "insertText").length;
    await expect.poll(typed).toBe(3);
    const log = await storedLog(page);
    expect(log?.finished).toBe(false);
    expect(log?.data.document.html).toBe(before);
    const letters = (log?.data.steps ?? []).filter((s) => s.command.name === "insertText");
    expect(new Set(letters.map((s) => s.hash)).size).toBe(3);

    // The page goes with debug mode on: the next start offers its log.
    await reload(page);
    await expect.poll(() => logButton(page)).toEqual({ hidden: false, tip: "Save the log of the previous session" });
    const download = page.waitForEvent("download");
    await page.click("aside.menu button.log");
    const file = await download;
    expect(file.suggestedFilename()).toMatch(/^session-\d{8}-\d{6}\.tarvel-log\.json$/);
    const saved = JSON.parse(await readFile(await file.path(), "utf8"));
    expect(saved.format).toBe("tarvel-log");
    expect(saved.steps.filter((s: { command: { name: string } }) => s.command.name === "insertText")).toHaveLength(3);
    expect(await logButton(page)).toMatchObject({ hidden: true });
    await expect.poll(async () => (await storedLog(page))?.finished).toBe(true);
    await reload(page);
    // The stored log is read at start: give the reading its time before looking.
    await page.waitForTimeout(500);
    expect(await logButton(page)).toMatchObject({ hidden: true });

    // Turning debug mode off stores the log as finished.
    await page.click("aside.menu button.debug");
    await page.keyboard.type("x");
    await page.click("aside.menu button.debug");
    expect(await logButton(page)).toMatchObject({ hidden: true });
    await expect
      .poll(async () => {
        const log = await storedLog(page);
        return [log?.finished, log?.data.steps.some((s) => s.command.name === "insertText")];
      })
      .toEqual([true, true]);
    await reload(page);
    // The stored log is read at start: give the reading its time before looking.
    await page.waitForTimeout(500);
    expect(await logButton(page)).toMatchObject({ hidden: true });
    await page.close();
  });
});
