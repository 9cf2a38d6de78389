// Pictures of the Word copy decoded, drawn and sized by the page's decoder in Chromium.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startBrowser, type TestBrowser } from "./browser";
import type { WordMedium } from "./harness";
import { tinyPdf } from "./pdfFixture";
import { solidPng } from "../unit/wordFixtures";

let browser: TestBrowser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const bytesOf = (text: string): number[] => Array.from(new TextEncoder().encode(text));

describe("pictures of the Word copy", () => {
  test("are sized to the text width, drawn to PNG at twice their size, PDF as its first page; a damaged one is left out", async () => {
    const page = await browser.open({ html: "<w-paragraph>¦‸¦</w-paragraph>" });
    const media: WordMedium[] = [
      { type: "image/png", bytes: Array.from(solidPng(2000, 10)) },
      { type: "image/png", bytes: Array.from(solidPng(30, 60)), width: 50 },
      { type: "image/svg+xml", bytes: bytesOf('<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><rect width="120" height="80" fill="teal"/></svg>') },
      { type: "image/png", bytes: bytesOf("this is no picture at all") },
      { type: "application/pdf", bytes: tinyPdf(72, 36) },
    ];
    const result = await page.evaluate((m) => window.harness.wordCopy(m), media);
    expect(result.pictures).toEqual([
      { path: "word/media/image1.png", png: [2000, 10] },
      { path: "word/media/image2.png", png: [30, 60] },
      { path: "word/media/image3.png", png: [240, 160] },
      { path: "word/media/image5.png", png: [192, 96] },
    ]);
    expect(result.extents).toEqual([
      [5759450, 28797],
      [2879725, 5759450],
      [1143000, 762000],
      // The drawn page's own pixels: twice the page's CSS size.
      [1828800, 914400],
    ]);
    expect(result.types).toContain('<Default Extension="png" ContentType="image/png"/>');
    expect(result.unrevoked).toBe(0);
    await page.close();
  });
});
