// The looks' editing sheets in a real browser: switching looks, micro's hanging
// bullets, metropole's caption numbers and micro's own document with its table.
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

async function setLook(page: Page, look: string): Promise<void> {
  await page.evaluate((name) => {
    const editor = window.harness.editor;
    editor.transaction(() => editor.setAttribute(editor.root, "look", name));
  }, look);
}

/** The text of the page's style elements. */
const styles = (page: Page): Promise<string> =>
  page.evaluate(() => Array.from(document.head.querySelectorAll("style"), (s) => s.textContent ?? "").join("\n"));

describe("the looks' editing sheets", () => {
  test("switching looks leaves no rule of the former look's sheet; metropole to basic drops the accent", async () => {
    const page = await browser.open({ html: "<w-title>¦T‸¦</w-title><w-item-list><w-item>¦a¦</w-item></w-item-list>" });
    await page.evaluate(() => window.harness.editor.root.setAttribute("accent", "metro-blue"));
    await setLook(page, "metropole");
    expect(await styles(page)).toContain("--accent: #c53a2f");
    const accented = await page.evaluate(() => getComputedStyle(document.querySelector("w-item")!, "::before").color);
    expect(accented).toBe("rgb(0, 95, 158)");
    await setLook(page, "micro");
    const micro = await styles(page);
    expect(micro).not.toContain("--accent");
    expect(micro).toContain('font-family: "XCharter"');
    await setLook(page, "metropole");
    await setLook(page, "basic");
    const basic = await styles(page);
    expect(basic).not.toContain("--accent");
    expect(basic).not.toContain("@font-face");
    expect(await page.evaluate(() => window.harness.editor.root.getAttribute("accent"))).toBe("metro-blue");
    const plain = await page.evaluate(() => getComputedStyle(document.querySelector("w-item")!, "::before").color);
    expect(plain).not.toBe("rgb(0, 95, 158)");
    await page.close();
  });

  test("under micro a first-depth list hangs its bullets in the margin, a nested one does not", async () => {
    const page = await browser.open({
      html:
        "<w-paragraph>¦Text‸¦</w-paragraph><w-item-list><w-item>¦outer¦</w-item>" +
        '<w-item depth="2">¦inner¦</w-item></w-item-list>',
    });
    await setLook(page, "micro");
    const edges = await page.evaluate(() => {
      const text = document.querySelector("w-paragraph")!.getBoundingClientRect().left;
      const bullet = (item: Element): number => {
        const style = getComputedStyle(item, "::before");
        // The marker stands at the item's left, shifted by its own width (it is placed right of nothing).
        const box = item.getBoundingClientRect();
        return box.left - parseFloat(style.width || "0") - parseFloat(style.paddingRight || "0");
      };
      const items = Array.from(document.querySelectorAll("w-item"));
      return { text, outer: bullet(items[0]), inner: bullet(items[1]) };
    });
    expect(edges.outer).toBeLessThan(edges.text);
    expect(edges.inner).toBeGreaterThanOrEqual(edges.text);
    await page.close();
  });

  test("under metropole a table's caption reads \"Table <n>: \" before its text", async () => {
    const page = await browser.open({
      html:
        "<w-paragraph>¦x‸¦</w-paragraph><w-table><w-caption-title>¦¦</w-caption-title><w-table-caption>¦Cities¦</w-table-caption>" +
        "<w-row><w-cell>¦a¦</w-cell></w-row></w-table>",
    });
    await setLook(page, "metropole");
    const before = await page.evaluate(() => getComputedStyle(document.querySelector("w-table-caption")!, "::before").content);
    expect(before).toBe('"Table " counter(table) ": "');
    const shown = await page.evaluate(() => (document.querySelector("w-table-caption") as HTMLElement).innerText.replaceAll("\u200b", ""));
    expect(shown).toBe("Cities");
    await page.close();
  });

  test("micro's own document shows its table of fonts, framed, with its caption in the margin", async () => {
    const page = await browser.open({ html: "<w-paragraph>¦‸¦</w-paragraph>" });
    await page.evaluate(() => window.harness.showLook("micro"));
    const table = await page.evaluate(() => {
      const el = document.querySelector("w-table")!;
      const caption = el.querySelector("w-table-caption")!;
      return {
        caption: (caption.textContent ?? "").replaceAll("\u200b", ""),
        cells: Array.from(el.querySelectorAll("w-cell"), (c) => (c.textContent ?? "").replaceAll("\u200b", "")),
        border: getComputedStyle(el).borderTopStyle,
        captionLeft: caption.getBoundingClientRect().left,
        tableLeft: el.getBoundingClientRect().left,
        visible: el.getBoundingClientRect().height > 0,
      };
    });
    expect(table.caption).toBe("The fonts of the template");
    expect(table.cells).toEqual(["Text", "Font", "Body", "XCharter", "Headings", "Source Sans"]);
    expect(table.border).toBe("solid");
    expect(table.visible).toBe(true);
    expect(table.captionLeft).toBeLessThan(table.tableLeft);
    await page.close();
  });
});
