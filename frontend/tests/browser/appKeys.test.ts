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
    // The caret at the end of the first paragraph: a click in its last line's far corner, so that
    // End cannot stop at the end of an earlier line if the text wraps differently by then.
    const first = page.locator("#app .text w-body > w-paragraph").first();
    const box = (await first.boundingBox())!;
    await first.click({ position: { x: box.width - 2, y: box.height - 2 } });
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
    const chooser = page.waitForEvent("filechooser", { timeout: 20000 });
    // Waiting for the chooser turns on its interception, which reaches the browser on its own time:
    // a round trip to the page first, or the key can open a chooser nobody intercepts.
    await page.evaluate(() => new Promise(requestAnimationFrame));
    await page.keyboard.press("Control+o");
    expect((await chooser).isMultiple()).toBe(false);
    const saved = page.waitForEvent("download", { timeout: 20000 });
    await page.keyboard.press("Control+s");
    expect((await saved).suggestedFilename()).toBe("document.tarvel");
    const savedAs = page.waitForEvent("download", { timeout: 20000 });
    await page.keyboard.press("Control+Shift+S");
    expect((await savedAs).suggestedFilename()).toBe("document.tarvel");
    const opened = page.waitForEvent("popup", { timeout: 20000 });
    await page.keyboard.press("Control+n");
    expect(new URL((await opened).url()).search).toBe("?choose&nosplash");
    await page.close();
  });
});

describe("chips in the themes", () => {
  test("a reference chip's label stands out from its ground in the light and the dark theme", async () => {
    const page = await app.open();
    await page.waitForSelector("#app .text w-ref");
    const contrast = (theme: string) =>
      page.evaluate((id) => {
        document.documentElement.setAttribute("data-theme", id);
        const chip = document.querySelector("#app .text w-ref")!.shadowRoot!.querySelector(".chip") as HTMLElement;
        const rgb = (css: string): number[] => {
          const probe = document.createElement("canvas").getContext("2d")!;
          probe.fillStyle = css;
          probe.fillRect(0, 0, 1, 1);
          return Array.from(probe.getImageData(0, 0, 1, 1).data);
        };
        // The chip's ground over the page behind it, as drawn.
        const ground = rgb(getComputedStyle(chip).backgroundColor);
        const page = rgb(getComputedStyle(document.querySelector("#app .text w-body") as Element).backgroundColor || "#fff");
        const under = getComputedStyle(document.querySelector("#app .text w-body")!).backgroundColor;
        const behind = under === "rgba(0, 0, 0, 0)" ? rgb(getComputedStyle(document.querySelector("#app .text")!).backgroundColor) : page;
        const a = ground[3] / 255;
        const mixed = [0, 1, 2].map((i) => ground[i] * a + behind[i] * (1 - a));
        const text = rgb(getComputedStyle(chip).color);
        const lum = (c: number[]) => {
          const [r, g, b] = c.map((v) => {
            const s = v / 255;
            return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const [hi, lo] = [lum(mixed), lum(text)].sort((x, y) => y - x);
        return (hi + 0.05) / (lo + 0.05);
      }, theme);
    expect(await contrast("light")).toBeGreaterThan(4.5);
    expect(await contrast("dark")).toBeGreaterThan(4.5);
    await page.close();
  });
});
