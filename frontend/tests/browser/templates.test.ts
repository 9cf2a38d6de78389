// The templates without looks in the shipped page: each loads from its address, shows
// the help texts of its empty parts, offers its own settings, and opens its card, its
// example and its anatomy page.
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

const HEADS: Record<string, string> = { ieee: "w-paper-head", nutshell: "w-cv-head", fcfm: "w-exam" };

async function openTemplate(key: string, query = ""): Promise<Page> {
  const page = await app.open(undefined, `?template=${key}${query}`);
  await page.waitForSelector(`#app.tarvel section.editor .text > w-body > ${HEADS[key]}`);
  await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
  return page;
}

/** The help text in the element's shadow tree and whether it shows, once it shows or not as expected. */
async function helpShown(page: Page, selector: string, expected = true): Promise<{ text: string | null; shown: boolean } | null> {
  const read = (s: string) => {
    const help = document.querySelector(s)?.shadowRoot?.querySelector("span");
    return help ? { text: help.textContent, shown: !help.hidden } : null;
  };
  await page.waitForFunction(([s, want]) => {
    const help = document.querySelector(s as string)?.shadowRoot?.querySelector("span");
    return !!help && !help.hidden === want;
  }, [selector, expected] as const, { timeout: 5000 }).catch(() => undefined);
  return page.evaluate(read, selector);
}

/** Puts the caret at the end of the element's text, before its closing edge. */
async function caretAtEnd(page: Page, selector: string): Promise<void> {
  await page.click(selector);
  await page.evaluate((s) => {
    const walker = document.createTreeWalker(document.querySelector(s) as Element, NodeFilter.SHOW_TEXT);
    let last: Text | null = null;
    for (let n = walker.nextNode(); n; n = walker.nextNode()) last = n as Text;
    if (last) getSelection()?.collapse(last, last.length - 1);
  }, selector);
  // The editor takes the caret from the selection change, which comes a task later.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
}

/** Empties a text element through the keyboard: Backspace from its end until it holds no text. */
async function empty(page: Page, selector: string): Promise<void> {
  await caretAtEnd(page, selector);
  const text = (s: string) => (document.querySelector(s)?.textContent ?? "").replaceAll("\u200b", "");
  const length = (await page.evaluate(text, selector)).length;
  for (let i = 0; i < length; i++) await page.keyboard.press("Backspace");
  await page.waitForFunction((s) => (document.querySelector(s)?.textContent ?? "").replaceAll("\u200b", "") === "", selector);
}

/** The rows of the settings dialog that set the document: label, default and values. */
async function documentSettings(page: Page): Promise<string[][]> {
  await page.click("#app button.menu-button.settings");
  await page.waitForSelector("dialog.settings[open]");
  return page.evaluate(() =>
    Array.from(document.querySelectorAll("dialog.settings .row"))
      .map((row) => [row.querySelector("label")?.textContent ?? "", ...Array.from(row.querySelectorAll("select option"), (o) => o.textContent ?? "")])
      .filter((row) => row[1]?.startsWith("As the template (")),
  );
}

const caretIn = (page: Page) =>
  page.evaluate(() => {
    const node = getSelection()?.anchorNode;
    const el = node?.nodeType === 3 ? node.parentElement : (node as Element | null);
    return { tag: el?.localName, offset: getSelection()?.anchorOffset, text: (el?.textContent ?? "").replaceAll("\u200b", "") };
  });

describe("ieee", () => {
  test("u puts a new author into the authors with the caret at its start; its help text goes when typed into", async () => {
    const page = await openTemplate("ieee");
    await caretAtEnd(page, "w-authors > w-author:first-child");
    await page.keyboard.press("Control+Enter");
    await page.keyboard.press("u");
    await page.waitForFunction(() => document.querySelectorAll("w-authors > w-author").length === 3);
    const placement = () =>
      page.evaluate(() => {
        const authors = Array.from(document.querySelectorAll("w-authors > w-author"));
        const fresh = authors.find((a) => (a.textContent ?? "").replaceAll("\u200b", "") === "");
        const node = getSelection()?.anchorNode;
        return { index: fresh ? authors.indexOf(fresh) : -1, caretInside: !!fresh && !!node && fresh.contains(node) };
      });
    // The page's selection follows the editor's in a task of its own.
    await expect.poll(async () => (await placement()).caretInside).toBe(true);
    const placed = await placement();
    expect(placed.index).toBeGreaterThan(0);
    const fresh = `w-authors > w-author:nth-child(${placed.index + 1})`;
    expect(await helpShown(page, fresh)).toEqual({ text: "Name, then department, organization, place and email, a line each", shown: true });
    await page.keyboard.type("Cy");
    expect(await helpShown(page, fresh, false)).toEqual({ text: "Name, then department, organization, place and email, a line each", shown: false });
    await expect.poll(async () => (await caretIn(page)).text).toBe("Cy");

    await empty(page, "w-index-terms");
    expect(await helpShown(page, "w-index-terms")).toEqual({ text: "Index terms, separated by commas", shown: true });
    await page.close();
  });

  test("its settings: paper, language and citations, Letter by default", async () => {
    const page = await openTemplate("ieee");
    expect(await documentSettings(page)).toEqual([
      ["Paper", "As the template (Letter)", "Letter", "A4"],
      ["Language", "As the template (English)", "English", "Spanish", "German", "French", "Portuguese"],
      ["Citations", "As the template (IEEE)", "IEEE", "Vancouver", "APA", "Chicago", "Harvard", "MLA"],
    ]);
    await page.close();
  });
});

describe("nutshell", () => {
  test("Enter at the end of an entry's place makes a paragraph; an empty part shows its help", async () => {
    const page = await openTemplate("nutshell");
    await page.click("w-entry:first-of-type > w-entry-place");
    await page.keyboard.press("End");
    // The editor takes the caret from the page's selection change, which comes after the key.
    await page.waitForFunction(() => {
      const node = getSelection()?.anchorNode ?? null;
      return node !== null && document.querySelector("w-entry:first-of-type > w-entry-place")?.contains(node) === true;
    });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
    await page.keyboard.press("Enter");
    await page.keyboard.type("Mended maps");
    const after = await page.evaluate(() => {
      const entry = document.querySelector("#app .text > w-body > w-entry");
      const next = entry?.nextElementSibling;
      return { tag: next?.localName, text: (next?.textContent ?? "").replaceAll("\u200b", "") };
    });
    expect(after).toEqual({ tag: "w-paragraph", text: "Mended maps" });

    await empty(page, "w-cv-name");
    expect(await helpShown(page, "w-cv-name")).toEqual({ text: "Your name", shown: true });
    await page.keyboard.type("R");
    expect((await helpShown(page, "w-cv-name", false))?.shown).toBe(false);
    await page.close();
  });

  test("its settings: A4 and 10 pt by default", async () => {
    const page = await openTemplate("nutshell");
    const rows = await documentSettings(page);
    expect(rows.map((row) => row.slice(0, 2))).toEqual([
      ["Paper", "As the template (A4)"],
      ["Text size", "As the template (10 pt)"],
      ["Line spacing", "As the template (Normal)"],
      ["Language", "As the template (English)"],
      ["Citations", "As the template (IEEE)"],
    ]);
    await page.close();
  });
});

describe("fcfm", () => {
  test("an empty course shows its help; the department feeds the header of the editing view", async () => {
    const page = await openTemplate("fcfm");
    await empty(page, "w-exam-course");
    expect(await helpShown(page, "w-exam-course")).toEqual({ text: "Course", shown: true });
    await page.keyboard.type("FI2001");
    expect((await helpShown(page, "w-exam-course", false))?.shown).toBe(false);
    const header = () => page.evaluate(() => getComputedStyle(document.querySelector("w-exam") as Element, "::before").content);
    expect(await header()).toContain("Departamento de Ciencias de la Computación");
    const rows = await documentSettings(page);
    expect(rows.map((row) => row.slice(0, 2))).toEqual([
      ["Department", "As the template (Departamento de Ciencias de la Computación)"],
      ["Paper", "As the template (Letter)"],
      ["Text size", "As the template (11 pt)"],
      ["Line spacing", "As the template (Normal)"],
      ["Language", "As the template (Spanish)"],
      ["Citations", "As the template (IEEE)"],
    ]);
    expect(rows[0]).toHaveLength(15);
    expect(rows[4].slice(2)).toEqual(["Spanish", "English", "German", "French", "Portuguese"]);
    await page.click("dialog.settings #settings-page-tab");
    await page.selectOption("dialog.settings #settings-field-department", "geo");
    await page.waitForFunction(() => document.querySelector("#app .text > w-body")?.getAttribute("department") === "geo");
    expect(await header()).toContain("Departamento de Geología");
    await page.close();
  });
});

describe.each([
  ["ieee", "w-paper-title", "A Typesetting System for Everyone", "Please and Thank You: Politeness in Household Robots"],
  ["nutshell", "w-cv-name", "Rosa Marlowe", "R-7 “Tidy” Ferrobright"],
  ["fcfm", "w-exam-title", "Auxiliar 3", "Control 2"],
])("%s's pages", (key, titleTag, sampleTitle, exampleTitle) => {
  test("its card, its example and its anatomy page", async () => {
    const page = await app.open(undefined, `?template=${key}&card`);
    await page.waitForSelector(`.text > w-body.card ${titleTag}`);
    expect(await page.evaluate((s) => document.querySelector(`w-body.card ${s}`)?.textContent?.replaceAll("\u200b", ""), titleTag)).toBe(sampleTitle);

    await page.goto(`${app.url}?template=${key}&example`);
    await page.waitForFunction(
      ([s, title]) => document.querySelector(`#app .text > w-body ${s}`)?.textContent?.replaceAll("\u200b", "") === title,
      [titleTag, exampleTitle] as const,
    );
    // The sample media are stored under their content names.
    expect(await page.evaluate(() => Array.from(document.querySelectorAll("w-image"), (i) => i.getAttribute("src")).every((s) => /^media\/[0-9a-f]{64}\./.test(s ?? "")))).toBe(true);

    await page.goto(`${app.url}?template=${key}&anatomy`);
    await page.waitForSelector("body.anatomy main ul.differences");
    const news = await page.evaluate(() => Array.from(document.querySelectorAll("main ul.differences > li"), (li) => li.textContent ?? "").filter((t) => t.startsWith("new")));
    expect(news.some((line) => line.includes(titleTag))).toBe(true);
    await page.close();
  });
});
