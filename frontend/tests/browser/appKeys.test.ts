// Keys on the shipped page: what Tab leaves behind, and the standard shortcuts.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startApp, type TestApp } from "./browser";

let app: TestApp;
beforeAll(async () => {
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
});

const focusedText = (page: Page) => page.evaluate(() => document.activeElement?.classList.contains("text") === true);
const texts = (page: Page, selector: string) =>
  page.evaluate((s) => Array.from(document.querySelectorAll(`#app .text ${s}`), (el) => (el.textContent ?? "").replaceAll("\u200b", "")), selector);

describe("Tab outside lists and tables", () => {
  test("leaves the text, and what is typed next comes back to the text where the caret was", async () => {
    const page = await app.open();
    await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
    // The caret at the end of the first paragraph.
    await page.locator("#app .text w-body > w-paragraph").first().click();
    await page.keyboard.press("End");
    const before = (await texts(page, "w-body > w-paragraph"))[0];
    await page.keyboard.press("Tab");
    expect(await focusedText(page)).toBe(false);
    await page.keyboard.type("xy");
    await page.keyboard.press("Backspace");
    expect(await focusedText(page)).toBe(true);
    expect((await texts(page, "w-body > w-paragraph"))[0]).toBe(`${before}x`);
    // Enter after Tab splits there too.
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await page.keyboard.type("z");
    const now = await texts(page, "w-body > w-paragraph");
    expect(now.slice(0, 2)).toEqual([`${before}x`, "z"]);
    await page.close();
  });

  test("keys typed in a control or an open dialog stay there", async () => {
    const page = await app.open();
    await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
    const before = await page.evaluate(() => document.querySelector("#app .text w-body")!.textContent);
    await page.evaluate(() => {
      const dialog = document.createElement("dialog");
      dialog.innerHTML = "<p>Nothing to type into</p>";
      document.body.append(dialog);
      dialog.showModal();
      (document.activeElement as HTMLElement | null)?.blur();
    });
    await page.keyboard.type("q");
    expect(await page.evaluate(() => document.querySelector("#app .text w-body")!.textContent)).toBe(before);
    await page.close();
  });
});

describe("the file shortcuts", () => {
  test("Ctrl+O asks for a file, Ctrl+S and Ctrl+Shift+S save, Ctrl+N opens a window for a new document", async () => {
    const page = await app.open();
    await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
    const chooser = page.waitForEvent("filechooser", { timeout: 5000 });
    await page.keyboard.press("Control+o");
    expect((await chooser).isMultiple()).toBe(false);
    const saved = page.waitForEvent("download", { timeout: 5000 });
    await page.keyboard.press("Control+s");
    expect((await saved).suggestedFilename()).toBe("document.tarvel");
    const savedAs = page.waitForEvent("download", { timeout: 5000 });
    await page.keyboard.press("Control+Shift+S");
    expect((await savedAs).suggestedFilename()).toBe("document.tarvel");
    const opened = page.waitForEvent("popup", { timeout: 5000 });
    await page.keyboard.press("Control+n");
    expect(new URL((await opened).url()).search).toBe("?choose&nosplash");
    await page.close();
  });
});
