// The toolbar of the shipped page over the start document of the `document`
// template: tooltips, the Insert menu with its keys and views, the link panel,
// the format group, the palettes and the element chain.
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

async function ready(page: Page): Promise<void> {
  await page.waitForSelector("#app section.editor > .toolbar nav.chain");
  await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
}

async function openPage(platform?: string): Promise<Page> {
  const page = await app.open(async (p) => {
    if (platform) {
      await p.addInitScript((value) => Object.defineProperty(Navigator.prototype, "platform", { get: () => value }), platform);
    }
  });
  await ready(page);
  return page;
}

/** Puts the caret at the end of the text of the element. */
async function caretAtEnd(page: Page, selector: string): Promise<void> {
  await page.click(selector);
  await page.keyboard.press("End");
  // The caret's move reaches the editor with the selection change that follows: its command
  // closes open menus, so let it arrive before the next key.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)))));
}

const visibleItems = (page: Page, menu: string): Promise<string[]> =>
  page.$$eval(`.toolbar ${menu} .item`, (items) =>
    items
      .filter((item) => (item as HTMLElement).offsetParent !== null)
      .map((item) =>
        [item.querySelector(".label")?.textContent, item.querySelector(".shortcut")?.textContent].filter((x) => x).join(" "),
      ),
  );

const chainText = (page: Page): Promise<string> =>
  page.$eval(".toolbar nav.chain", (nav) =>
    Array.from(nav.children)
      .map((c) => (c.classList.contains("separator") ? " › " : (c.querySelector(".label")?.textContent ?? c.textContent)))
      .join(""),
  );

const text = (page: Page, selector: string): Promise<string> =>
  page.$eval(selector, (el) => (el.textContent ?? "").replaceAll("\u200b", ""));

// Two pages open in the first test; a loaded machine needs more than the default time.
describe("the toolbar of the page", { timeout: 90000 }, () => {
  test("writes the platform's shortcuts into its tooltips", async () => {
    const page = await openPage();
    expect(await page.getAttribute('.toolbar button[aria-label^="Undo"]', "title")).toBe("Undo (Ctrl+Z)");
    expect(await page.getAttribute(".toolbar .insert button[aria-haspopup]", "title")).toBe(
      "Insert (Ctrl+Enter, then the letter of the element)",
    );
    expect(await page.getAttribute(".toolbar .insert button[aria-haspopup]", "aria-label")).toBe("Insert");
    await page.close();

    const mac = await openPage("MacIntel");
    expect(await mac.getAttribute('.toolbar button[aria-label^="Undo"]', "title")).toBe("Undo (⌘Z)");
    expect(await mac.getAttribute(".toolbar .insert button[aria-haspopup]", "title")).toBe("Insert (⌘↩, then the letter of the element)");
    await mac.close();
  });

  test("lists the insertable elements with their letters; Ctrl+Enter then a letter chooses, another key types", async () => {
    const page = await openPage();
    await caretAtEnd(page, "#app w-body > w-paragraph >> nth=0");
    await page.keyboard.press("Control+Enter");
    expect(await visibleItems(page, ".insert-menu")).toEqual([
      "Attribution A",
      "Author U",
      "Bibliography… B",
      "Citation… C",
      "Date D",
      "Description L",
      "Diagram G",
      "Empty line E",
      "Footnote F",
      "Horizontal line H",
      "Image… I",
      "Inline quote Q",
      "Margin note N",
      "Math M",
      "Math block X",
      "Page break P",
      "Quorel Y",
      "Quorel block J",
      "Reference… R",
      "Subtitle S",
      "Table… T",
      "Table of contents O",
      "Table of figures V",
      "White space W",
    ]);

    await page.keyboard.press("t");
    await page.waitForSelector(".toolbar .insert-menu .grid-size");
    expect(await text(page, ".toolbar .insert-menu .grid-size-label")).toBe("1 × 1");
    await page.hover('.toolbar .grid-size > button[aria-label="3 × 2"]');
    expect(await text(page, ".toolbar .insert-menu .grid-size-label")).toBe("3 × 2");
    await page.click('.toolbar .grid-size > button[aria-label="3 × 2"]');
    expect(await page.isHidden(".toolbar .insert-menu")).toBe(true);
    const size = await page.$eval("#app w-table", (table) => [
      table.querySelectorAll("w-row").length,
      table.querySelectorAll("w-row:first-of-type > w-cell").length,
    ]);
    expect(size).toEqual([3, 2]);
    expect(await page.evaluate(() => document.activeElement?.classList.contains("text"))).toBe(true);

    await caretAtEnd(page, "#app w-body > w-paragraph >> nth=0");
    await page.keyboard.press("Control+Enter");
    expect(await page.isVisible(".toolbar .insert-menu")).toBe(true);
    await page.keyboard.press("z");
    expect(await page.isHidden(".toolbar .insert-menu")).toBe(true);
    expect(await text(page, "#app w-body > w-paragraph >> nth=0")).toMatch(/blank page\.z$/);
    await page.close();
  });

  test("disables Reference… and Citation… without targets and entries, and searches the bibliography by its words", async () => {
    const page = await openPage();
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Delete");
    await page.keyboard.type("Title");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Text");
    await page.click(".toolbar .insert button[aria-haspopup]");
    const disabled = await page.$$eval(".toolbar .insert-menu .item", (items) =>
      items.filter((i) => (i as HTMLButtonElement).disabled).map((i) => i.querySelector(".label")?.textContent),
    );
    expect(disabled).toContain("Reference…");
    expect(disabled).toContain("Citation…");

    const bib = [
      "@book{smith2020, author={Smith, Ann}, title={Burrows}, year={2020}}",
      "@book{smith2019, author={Smith, Ann}, title={Tunnels}, year={2019}}",
      "@article{doe2020, author={Doe, Jo}, title={Dens}, year={2020}}",
    ].join("\n");
    const chooser = page.waitForEvent("filechooser");
    await page.click('.toolbar .insert-menu .item[data-tag="w-bibliography"]');
    await (await chooser).setFiles({ name: "refs.bib", mimeType: "application/x-bibtex", buffer: Buffer.from(bib) });
    await page.waitForSelector("#app w-bibliography[src]");

    await caretAtEnd(page, "#app w-body > w-paragraph");
    await page.keyboard.press("Control+Enter");
    expect(await page.isDisabled('.toolbar .insert-menu .item[data-tag="w-cite"]')).toBe(false);
    await page.keyboard.press("c");
    await page.waitForSelector(".toolbar .insert-menu input.entry-search");
    expect(await page.evaluate(() => document.activeElement?.classList.contains("entry-search"))).toBe(true);
    await page.keyboard.type("2020 smith");
    expect(await page.$$eval(".toolbar .entries .item", (items) => items.map((i) => (i as HTMLElement).title))).toEqual(["smith2020"]);
    await page.keyboard.press("Enter");
    expect(await page.getAttribute("#app w-cite", "key")).toBe("smith2020");
    expect(await page.evaluate(() => document.activeElement?.classList.contains("text"))).toBe(true);
    // The document cites by number (the default style): its chip reads as the page will.
    await expect.poll(() => page.evaluate(() => document.querySelector("#app w-cite")?.shadowRoot?.querySelector(".label")?.textContent)).toBe("[1]");
    await page.close();
  });

  test("applies the link panel's normalised address, removes an empty one, and Escape goes back to the text", async () => {
    const page = await openPage();
    await caretAtEnd(page, "#app w-body > w-paragraph >> nth=0");
    const cases: [string, string | null][] = [
      ["a@b.c", "mailto:a@b.c"],
      ["example.org", "https://example.org"],
      ["ftp://x", "ftp://x"],
      ["", null],
    ];
    for (const [typed, href] of cases) {
      await page.keyboard.press("Shift+Control+ArrowLeft");
      await page.keyboard.press("Control+k");
      await page.waitForSelector(".toolbar .link-panel:not([hidden])");
      await page.fill(".toolbar .link-panel input", typed);
      await page.keyboard.press("Enter");
      expect(await page.isHidden(".toolbar .link-panel")).toBe(true);
      const link = await page.evaluate(() => document.querySelector("#app w-body > w-paragraph span.link")?.getAttribute("href") ?? null);
      expect(link).toBe(href);
    }
    await page.keyboard.press("Control+k");
    await page.waitForSelector(".toolbar .link-panel:not([hidden])");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Address of the link");
    await page.keyboard.press("Escape");
    expect(await page.isHidden(".toolbar .link-panel")).toBe(true);
    expect(await page.evaluate(() => document.activeElement?.classList.contains("text"))).toBe(true);
    await page.close();
  });

  test("hides the format group where no format is allowed; one palette at a time", async () => {
    const page = await openPage();
    await caretAtEnd(page, "#app w-body > w-paragraph >> nth=0");
    expect(await page.isVisible(".toolbar .group.formats")).toBe(true);
    await page.click('.toolbar button[aria-label="Font"]');
    expect(await page.isVisible(".toolbar .font-palette")).toBe(true);
    await page.click('.toolbar button[aria-label="Color"]');
    expect(await page.isVisible(".toolbar .color-palette")).toBe(true);
    expect(await page.isHidden(".toolbar .font-palette")).toBe(true);
    expect(await page.evaluate(() => document.activeElement?.classList.contains("text"))).toBe(true);
    const underline = await page.$eval('.toolbar button[aria-label="Color"]', (b) => getComputedStyle(b).textDecorationColor);
    expect(underline).toBe("rgb(198, 40, 40)");

    // The Draw switch draws every formula and diagram, and shows their text again.
    const draw = '.toolbar button[aria-label="Draw formulas and diagrams"]';
    expect(await page.getAttribute(draw, "aria-pressed")).toBe("false");
    await page.click(draw);
    expect(await page.getAttribute(draw, "aria-pressed")).toBe("true");
    expect(await page.getAttribute("#app w-math", "collapsed")).toBe("");
    await page.click(draw);
    expect(await page.getAttribute(draw, "aria-pressed")).toBe("false");

    // The formula's text takes no formats.
    const box = await page.$eval("#app w-math", (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.width - 4, y: r.height / 2 };
    });
    await page.click("#app w-math", { position: box });
    await page.waitForFunction(() => document.querySelector(".toolbar .group.formats")?.hasAttribute("hidden"));
    expect(await page.isHidden(".toolbar .group.formats")).toBe(true);
    await page.close();
  });

  test("reads List › Item in a bulleted item and converts from the chain's menus", async () => {
    const page = await openPage();
    await caretAtEnd(page, "#app w-item >> nth=1");
    expect(await chainText(page)).toBe("List › Item");
    expect(await page.getAttribute(".toolbar nav.chain button.current", "title")).toBe("Convert Item…");

    await page.click('.toolbar nav.chain button[title="Convert Item…"]');
    expect(await visibleItems(page, ".chain-menu")).toEqual(["Paragraph Ctrl+Alt+0", "Numbered item Ctrl+Alt+6", "Description Ctrl+Alt+7"]);
    const gap = await page.evaluate(() => {
      const button = document.querySelector('.toolbar nav.chain button[title="Convert Item…"]') as HTMLElement;
      const menu = document.querySelector(".toolbar .chain-menu") as HTMLElement;
      return Math.round(menu.getBoundingClientRect().top - button.getBoundingClientRect().bottom);
    });
    expect(gap).toBe(4);

    await page.click('.toolbar nav.chain button[title="Convert List…"]');
    expect(await visibleItems(page, ".chain-menu")).toEqual(["Numbered list"]);
    await page.click('.toolbar .chain-menu .item[data-tag="w-enumeration-list"]');
    expect(await page.$$eval("#app w-item-list", (l) => l.length)).toBe(0);
    expect(await page.$$eval("#app w-enumeration-list > w-enumeration-item", (l) => l.length)).toBe(4);
    expect(await chainText(page)).toBe("Numbered list › Numbered item");
    await page.close();
  });
});

describe("the table size grid", () => {
  test("lays its 64 cells out without overlap, each 18 px square", async () => {
    const page = await openPage();
    await caretAtEnd(page, "#app w-body > w-paragraph >> nth=0");
    await page.click(".toolbar .insert button[aria-haspopup]");
    await page.click('.toolbar .insert-menu .item[data-tag="w-table"]');
    await page.waitForSelector(".toolbar .insert-menu .grid-size > button");
    const boxes = await page.$$eval(".toolbar .insert-menu .grid-size > button", (buttons) =>
      buttons.map((b) => {
        const r = b.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      }),
    );
    expect(boxes).toHaveLength(64);
    expect(boxes.every((b) => Math.round(b.right - b.left) === 18 && Math.round(b.bottom - b.top) === 18)).toBe(true);
    const overlapping = boxes.filter((a, i) => boxes.some((b, j) => j !== i && a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5));
    expect(overlapping).toEqual([]);
    await page.close();
  });
});
