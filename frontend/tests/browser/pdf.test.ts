// PDF pictures drawn by the page's PDF library through its worker asset.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startBrowser, type TestBrowser } from "./browser";
import { tinyPdf } from "./pdfFixture";

let browser: TestBrowser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(async () => {
  await browser?.close();
});

describe("PDF pictures", () => {
  test("the first page is drawn into a PNG at 96/72 CSS pixels per point; damaged bytes draw nothing", async () => {
    const page = await browser.open({ html: "<w-paragraph>¦‸¦</w-paragraph>" });
    const cases: [string, number[], unknown][] = [
      ["a page of 72 by 36 points", tinyPdf(72, 36), { width: "96px", png: true }],
      ["a page of 150 by 100 points", tinyPdf(150, 100), { width: "200px", png: true }],
      ["bytes that are no PDF", Array.from(new TextEncoder().encode("not a PDF at all")), null],
    ];
    for (const [name, bytes, expected] of cases) {
      expect(await page.evaluate((b) => window.harness.drawPdf(b), bytes), name).toEqual(expected);
    }
    await page.close();
  });
});
