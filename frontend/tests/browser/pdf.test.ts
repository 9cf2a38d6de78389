// PDF pictures drawn by the page's PDF library through its worker asset.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startBrowser, type TestBrowser } from "./browser";

let browser: TestBrowser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(async () => {
  await browser?.close();
});

/** A one-page PDF of the given size in points, with a filled square on it. */
function tinyPdf(width: number, height: number): number[] {
  const content = "0 0 1 rg 10 10 40 40 re f";
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Contents 4 0 R >>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ];
  let text = "%PDF-1.4\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(text.length);
    text += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) text += `${String(offset).padStart(10, "0")} 00000 n \n`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Array.from(new TextEncoder().encode(text));
}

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
