// Tables drawn by the grid view: cell areas, column widths, rules, and the
// column handles whose drag becomes one setAttributes command.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startBrowser, type TestBrowser } from "./browser";

let browser: TestBrowser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const CAPTIONS = "<w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption>";
const cell = (text: string, attributes = ""): string => `<w-cell${attributes}>¦${text}¦</w-cell>`;
const table = (attributes: string, rows: string[][]): string =>
  `<w-table${attributes}>${CAPTIONS}${rows.map((r) => `<w-row>${r.join("")}</w-row>`).join("")}</w-table><w-paragraph>¦‸after¦</w-paragraph>`;

/** Column widths as the cells of the first row are drawn, the table's width and its handles' positions. */
const measure = (page: Page) =>
  page.evaluate(() => {
    const grid = document.querySelector("w-table")!;
    const cells = Array.from(grid.querySelectorAll("w-row:first-of-type > w-cell"));
    const handles = Array.from(grid.shadowRoot!.querySelectorAll(".handle")).map((h) => (h as HTMLElement).getBoundingClientRect());
    return {
      columns: cells.map((c) => Math.round(c.getBoundingClientRect().width)),
      table: Math.round(grid.getBoundingClientRect().width),
      handles: handles.map((h) => Math.round(h.left + h.width / 2)),
      rights: cells.map((c) => Math.round(c.getBoundingClientRect().right)),
      handleTop: Math.round(handles[0]?.top ?? -1),
      cellTop: Math.round(cells[0].getBoundingClientRect().top),
      widths: grid.getAttribute("widths"),
      width: grid.getAttribute("width"),
    };
  });

async function drag(page: Page, handle: number, dx: number): Promise<void> {
  const box = await page.evaluate((i) => {
    const h = document.querySelector("w-table")!.shadowRoot!.querySelectorAll(".handle")[i] as HTMLElement;
    return h.getBoundingClientRect().toJSON() as DOMRect;
  }, handle);
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y);
  await page.mouse.move(x + dx, y);
  await page.mouse.up();
}

describe("grid view", () => {
  test("without widths the columns take their natural widths, at least 3em, and the table is as wide as its content", async () => {
    const page = await browser.open({ html: table("", [[cell("a"), cell("a much longer text"), cell("b")]]) });
    const m = await measure(page);
    expect(m.columns[0]).toBeGreaterThanOrEqual(48);
    expect(m.columns[1]).toBeGreaterThan(m.columns[0]);
    expect(m.table).toBeLessThan(600);
    expect(m.table - m.columns.reduce((a, b) => a + b, 0)).toBeLessThanOrEqual(2);
    // One handle per column on its right edge, starting below the captions.
    expect(m.handles.map((h, i) => Math.abs(h - m.rights[i]) <= 1)).toEqual([true, true, true]);
    expect(Math.abs(m.handleTop - m.cellTop)).toBeLessThanOrEqual(1);
  });

  test("dragging a middle handle changes the two columns beside it, and is one undo entry", async () => {
    const page = await browser.open({
      html: table(' widths="20 30 50"', [
        [cell("a"), cell("b"), cell("c")],
        [cell("d"), cell("e"), cell("f")],
      ]),
    });
    const before = await measure(page);
    await drag(page, 1, 60);
    const after = await measure(page);
    expect(after.widths).toBe("20 40 40");
    expect(after.width).toBeNull();
    expect(after.columns[0]).toBe(before.columns[0]);
    expect(after.columns[1]).toBeGreaterThan(before.columns[1] + 50);
    expect(after.columns[1] + after.columns[2]).toBeCloseTo(before.columns[1] + before.columns[2], -1);
    const history = await page.evaluate(() => ({
      commands: window.harness.commands.map((c) => c.name),
      entries: window.harness.editor.undoStack.length,
    }));
    expect(history).toEqual({ commands: ["setAttributes"], entries: 1 });
    await page.keyboard.press("Control+z");
    expect((await measure(page)).widths).toBe("20 30 50");
  });

  test("the last handle resizes the whole table, never wider than the text column; full width drops the width", async () => {
    const page = await browser.open({ html: table(' widths="50 50" width="50"', [[cell("a"), cell("b")]]) });
    const start = await measure(page);
    expect(start.table).toBeGreaterThan(290);
    expect(start.table).toBeLessThan(310);
    await drag(page, 1, -100);
    const narrower = await measure(page);
    expect(narrower).toMatchObject({ widths: "75 25", width: "33" });
    await drag(page, 1, 1000);
    const full = await measure(page);
    expect(full.width).toBeNull();
    expect(full.table).toBeLessThanOrEqual(600);
    expect(full.table).toBeGreaterThan(590);
  });

  test("rules below cells are 2 px in the last row and 1 px elsewhere; a look can start the cells in the first grid row", async () => {
    const page = await browser.open({
      html: table("", [[cell("a", " line-below"), cell("b")], [cell("c", " line-below"), cell("d", " line-above")]]),
    });
    const shadows = await page.evaluate(() =>
      Array.from(document.querySelectorAll("w-cell")).map((c) => getComputedStyle(c).boxShadow),
    );
    expect(shadows[0]).toMatch(/0px -1px 0px 0px inset/);
    expect(shadows[2]).toMatch(/0px -2px 0px 0px inset/);
    expect(shadows[3]).toMatch(/0px 1px 0px 0px inset/);
    expect(shadows[1]).not.toMatch(/[12]px/);
    const rows = await page.evaluate(() => getComputedStyle(document.querySelector("w-cell")!).gridRowStart);
    expect(rows).toBe("3");
    const look = await browser.open({ html: table("", [[cell("a")]]), css: "w-table { --grid-first-row: 1; }" });
    expect(await look.evaluate(() => getComputedStyle(document.querySelector("w-cell")!).gridRowStart)).toBe("1");
  });
});
