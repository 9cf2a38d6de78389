// The letter, recipe and novel templates in the shipped page, each from its address:
// the letterhead's Enter, what a letter's paragraph lets in, the recipe's merging
// ingredient lists and its settings, and every card and example.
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

/** The shipped page of a template's new document, once its text has the focus. */
async function openTemplate(key: string, first: string): Promise<Page> {
  const page = await app.open(undefined, `?template=${key}&nosplash`);
  await page.waitForSelector(`#app .text > w-body > ${first}`);
  await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
  return page;
}

/** Puts the caret at the end of the element's text: a click on its last line, then End. */
async function caretAtEnd(page: Page, selector: string): Promise<void> {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not shown`);
  await page.mouse.click(box.x + 2, box.y + box.height - 4);
  await page.keyboard.press("End");
  // The editor takes the caret from the page's selection change, which comes after the key.
  await page.waitForFunction((s) => {
    const node = getSelection()?.anchorNode ?? null;
    return node !== null && document.querySelector(s)?.contains(node) === true;
  }, selector);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
}

const text = (page: Page, selector: string): Promise<string> =>
  page.evaluate((s) => (document.querySelector(s)?.textContent ?? "").replaceAll("\u200b", ""), selector);

describe("the fireside letter", () => {
  test("Enter in the name, the sender or the recipient breaks the line and makes no new element", async () => {
    const page = await openTemplate("fireside", "w-letterhead");
    const shape = () =>
      page.evaluate(() => ({
        blocks: document.querySelector("#app w-body")!.children.length,
        parts: Array.from(document.querySelector("#app w-letterhead")!.children, (c) => c.localName),
      }));
    const before = await shape();
    expect(before.parts).toEqual(["w-name", "w-sender", "w-recipient"]);
    for (const part of ["w-name", "w-sender", "w-recipient"]) {
      const breaks = () => page.evaluate((p) => document.querySelectorAll(`#app ${p} w-line-break`).length, part);
      const had = await breaks();
      await caretAtEnd(page, `#app w-letterhead > ${part}`);
      await page.keyboard.press("Enter");
      expect(await breaks()).toBe(had + 1);
      expect(await shape()).toEqual(before);
    }
    await page.close();
  });

  test("a footnote or a formula pasted into a paragraph does not stay an element there", async () => {
    const page = await openTemplate("fireside", "w-letterhead");
    await caretAtEnd(page, "#app w-body > w-paragraph");
    await page.evaluate(() => {
      const Z = "\u200b";
      const html =
        `<w-fragment><w-paragraph>${Z}pasted<w-footnote><w-footnote-icon></w-footnote-icon>${Z}note${Z}</w-footnote>` +
        ` and <w-math><w-math-icon></w-math-icon>${Z}x^2${Z}</w-math> here${Z}</w-paragraph></w-fragment>`;
      const data = new DataTransfer();
      data.setData("text/html", html);
      data.setData("text/plain", "pasted and here");
      document.querySelector("#app .text")!.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => (document.querySelector("#app w-body")?.textContent ?? "").includes("pasted"));
    const left = await page.evaluate(() => ({
      elements: document.querySelectorAll("#app w-body w-footnote, #app w-body w-math, #app w-body w-footnote-icon, #app w-body w-math-icon").length,
      text: (document.querySelector("#app w-body")?.textContent ?? "").replaceAll("\u200b", ""),
    }));
    expect(left.elements).toBe(0);
    expect(left.text).toContain("pasted");
    expect(left.text).toContain("here");
    await page.close();
  });
});

describe("the recipe", () => {
  test("an ingredient typed after the facts joins the ingredients' list: two lists become one", async () => {
    const page = await openTemplate("recipe", "w-dish");
    const count = () =>
      page.evaluate(() => ({
        lists: document.querySelectorAll("#app w-body > w-ingredients").length,
        items: document.querySelectorAll("#app w-body > w-ingredients > w-ingredient").length,
      }));
    const before = await count();
    expect(before.lists).toBe(1);
    // Enter at the end of the cooking time starts an ingredient, in a list of its own
    // right before the recipe's ingredients; the two merge.
    await caretAtEnd(page, "#app w-facts > w-cook-time");
    await page.keyboard.press("Enter");
    expect(await count()).toEqual({ lists: 1, items: before.items + 1 });
    await page.keyboard.type("3 eggs");
    expect(await page.evaluate(() => document.querySelectorAll("#app w-facts w-ingredient").length)).toBe(0);
    await page.close();
  });

  test("the settings offer Quantities, as written by default", async () => {
    const page = await openTemplate("recipe", "w-dish");
    await page.waitForSelector("#settings-field-quantities", { state: "attached" });
    const options = await page.evaluate(() =>
      Array.from((document.querySelector("#settings-field-quantities") as HTMLSelectElement).options, (o) => o.textContent),
    );
    expect(options).toEqual(["As the template (As written)", "Half", "Double", "Triple", "Four times"]);
    await page.close();
  });
});

describe("the cards and examples", () => {
  const cases = [
    ["fireside", "w-letterhead > w-name", "Robin Hale", "Dr. Wren Calloway"],
    ["recipe", "w-dish", "Lemon drizzle cake", "Sunday pancakes"],
    ["folklore", "w-cover > w-cover-title", "The Lighthouse Keeper's Daughter", "The Clockmaker of Vell"],
  ] as const;

  test.each(cases)("%s: its card shows the sample", async (key, first, sample) => {
    const page = await app.open(undefined, `?template=${key}&card`);
    await page.waitForSelector(`.text > w-body.card ${first}`);
    expect(await text(page, `.text > w-body.card ${first}`)).toBe(sample);
    await page.close();
  });

  test.each(cases)("%s: its example opens", async (key, first, _sample, example) => {
    const page = await app.open(undefined, `?template=${key}&example&nosplash`);
    await page.waitForFunction(
      ([selector, name]) => (document.querySelector(selector)?.textContent ?? "").replaceAll("\u200b", "") === name,
      [`#app .text > w-body ${first}`, example] as const,
    );
    // Its pictures are stored under their content names.
    const sources = await page.evaluate(() => Array.from(document.querySelectorAll("#app w-image"), (i) => i.getAttribute("src")));
    for (const src of sources) expect(src).toMatch(/^media\/[0-9a-f]{64}\.jpg$/);
    await page.close();
  });
});
