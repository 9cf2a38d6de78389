// The preview pane in a real page: compiles answered by fixture PDFs (pages,
// Helvetica lines, 1 × 1 pt index links), drawn by PDF.js through its worker.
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

interface FixturePage {
  /** Lines of Helvetica 12: text, x and baseline in points from the bottom. */
  lines: [string, number, number][];
}

/** A PDF of 300 × 400 pt pages; page 1 carries one 1 × 1 pt link per top, to [page, top]. */
function fixturePdf(pages: FixturePage[], tops: [number, number][]): Buffer {
  const objects: string[] = ["<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"];
  const pageRef = (i: number) => `${4 + 2 * i} 0 R`;
  const firstAnnot = 4 + 2 * pages.length;
  pages.forEach((page, i) => {
    const annots = i === 0 && tops.length > 0 ? ` /Annots [${tops.map((_, k) => `${firstAnnot + k} 0 R`).join(" ")}]` : "";
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 3 0 R >> >> /Contents ${5 + 2 * i} 0 R${annots} >>`);
    const content = page.lines.map(([text, x, y]) => `BT /F1 12 Tf ${x} ${y} Td (${text}) Tj ET`).join("\n");
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  });
  for (const [page, top] of tops)
    objects.push(`<< /Type /Annot /Subtype /Link /Rect [5 390 6 391] /Border [0 0 0] /Dest [${pageRef(page - 1)} /XYZ 0 ${top} null] >>`);
  objects[1] = `<< /Type /Pages /Kids [${pages.map((_, i) => pageRef(i)).join(" ")}] /Count ${pages.length} >>`;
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
  return Buffer.from(text, "latin1");
}

const HTML = "<w-paragraph>¦‸Alpha beta¦</w-paragraph><w-paragraph>¦Gamma delta¦</w-paragraph><w-paragraph>¦Epsilon¦</w-paragraph>";
const PAGES: FixturePage[] = [{ lines: [["Alpha beta", 40, 350], ["Gamma delta", 40, 300]] }, { lines: [["Epsilon", 40, 350]] }];
const TOPS: [number, number][] = [
  [1, 362],
  [1, 312],
  [2, 362],
  [2, 300],
];

type Answer = { pdf: Buffer } | { error: string };

/** Answers the page's compile requests with `answer()` and records their sources. */
async function answerCompiles(page: Page, answer: () => Answer): Promise<string[]> {
  const sources: string[] = [];
  await page.route("**/api/quorel", async (route) => {
    sources.push((JSON.parse(route.request().postData() ?? "{}") as { source: string }).source);
    const a = answer();
    if ("pdf" in a) await route.fulfill({ status: 200, contentType: "application/pdf", body: a.pdf });
    else await route.fulfill({ status: 422, contentType: "application/json", body: JSON.stringify({ error: a.error }) });
  });
  return sources;
}

const pagesDrawn = (page: Page) => page.evaluate(() => Array.from(document.querySelectorAll(".preview canvas"), (c) => c.getAttribute("aria-label")));

// The fake clock holds animation frames: wait by asking the page again and again.
async function until(page: Page, check: () => boolean): Promise<void> {
  await expect.poll(() => page.evaluate(check), { timeout: 20000 }).toBe(true);
}

// PDF.js itself waits on timers: the clock moves on in small steps while the pages load.
const waitForPages = (page: Page, count: number) =>
  expect
    .poll(
      async () => {
        await page.clock.runFor(5);
        return pagesDrawn(page);
      },
      { timeout: 20000 },
    )
    .toHaveLength(count);

describe("the preview pane", () => {
  test("compiles when shown, draws the pages, marks the caret's block and compiles once after typing", async () => {
    const page = await browser.open({ html: HTML, preview: true }, { clock: true });
    const sources = await answerCompiles(page, () => ({ pdf: fixturePdf(PAGES, TOPS) }));
    await page.evaluate(() => window.harness.preview!.show());
    await waitForPages(page, 2);
    expect(await pagesDrawn(page)).toEqual(["Page 1", "Page 2"]);
    expect(await page.evaluate(() => document.querySelector(".preview")!.getAttribute("data-anchors"))).toBe("4");
    expect(sources).toHaveLength(1);
    const band = () => page.evaluate(() => {
      const mark = document.querySelector<HTMLElement>(".preview .sync-mark")!;
      return mark.hidden ? null : Math.round(parseFloat(mark.style.top));
    });
    const first = await band();
    expect(first).not.toBeNull();
    // The caret goes to the second block: no request, the band moves within 120 ms.
    await page.keyboard.press("ArrowDown");
    await page.clock.runFor(120);
    const second = await band();
    expect(second).not.toBeNull();
    expect(second!).toBeGreaterThan(first!);
    await page.clock.runFor(1000);
    expect(sources).toHaveLength(1);
    for (let i = 0; i < 10; i++) {
      await page.keyboard.type("x");
      await page.clock.runFor(100);
    }
    expect(sources).toHaveLength(1);
    await page.clock.runFor(300);
    await expect.poll(() => sources.length).toBe(2);
    await page.close();
  });

  test("a click on a word puts the caret there; failures show the status, over the pages after the first", async () => {
    const page = await browser.open({ html: HTML, preview: true }, { clock: true });
    let answer: Answer = { error: "line 2: unknown name" };
    const sources = await answerCompiles(page, () => answer);
    await page.evaluate(() => window.harness.preview!.show());
    await until(page, () => document.querySelector(".preview .status")?.getAttribute("data-kind") === "error");
    expect(await page.evaluate(() => [document.querySelector(".preview .status strong")?.textContent, document.querySelector(".preview .status pre")?.textContent])).toEqual([
      "The document does not compile",
      "line 2: unknown name",
    ]);
    expect(await pagesDrawn(page)).toEqual([]);
    answer = { pdf: fixturePdf(PAGES, TOPS) };
    await page.keyboard.type("z");
    await page.clock.runFor(400);
    await waitForPages(page, 2);
    expect(await page.evaluate(() => document.querySelector<HTMLElement>(".preview .status")!.hidden)).toBe(true);
    // "delta" on page 1, the second block's line at baseline 300 pt: 40 pt + 6 characters of Helvetica 12 in.
    const box = await page.locator(".preview canvas").first().boundingBox();
    const scale = box!.width / 300;
    await page.mouse.click(box!.x + (40 + 42) * scale, box!.y + (400 - 300 - 4) * scale);
    await expect.poll(() => page.evaluate(() => window.harness.shown())).toContain("Gamma ‸delta");
    answer = { error: "again" };
    await page.keyboard.press("Enter");
    await page.clock.runFor(400);
    await until(page, () => document.querySelector(".preview .status")?.getAttribute("data-kind") === "error");
    expect(await pagesDrawn(page)).toEqual(["Page 1", "Page 2"]);
    const sent = sources.length;
    await page.keyboard.press("Control+z");
    await page.clock.runFor(400);
    await until(page, () => document.querySelector<HTMLElement>(".preview .status")!.hidden);
    expect(sources).toHaveLength(sent);
    await page.close();
  });

  test("a failure keeps the last pages and names the block whose source failed, not a line of the source", async () => {
    const page = await browser.open({ html: HTML, preview: true }, { clock: true });
    let fail = false;
    await page.route("**/api/quorel", async (route) => {
      const source = (JSON.parse(route.request().postData() ?? "{}") as { source: string }).source;
      if (!fail) return route.fulfill({ status: 200, contentType: "application/pdf", body: fixturePdf(PAGES, TOPS) });
      // The compiler's place: the line after the second block's mark.
      const line = source.split("\n").indexOf("#metadata(none) <wb-1>") + 2;
      await route.fulfill({ status: 422, contentType: "application/json", body: JSON.stringify({ error: `error: unknown variable: foo\n  at document.qrl:${line}:12` }) });
    });
    await page.evaluate(() => window.harness.preview!.show());
    await waitForPages(page, 2);
    fail = true;
    await page.keyboard.type("z");
    await page.clock.runFor(400);
    await until(page, () => document.querySelector(".preview .status")?.getAttribute("data-kind") === "error");
    expect(await page.evaluate(() => document.querySelector(".preview .status pre")?.textContent)).toBe("error: unknown variable: foo\n  in paragraph 2 (“Gamma delta”)");
    expect(await pagesDrawn(page)).toEqual(["Page 1", "Page 2"]);
    await page.close();
  });

  test("draws the pages in sight before showing them, the others once scrolled to, and keeps a drawing until redrawn", async () => {
    const page = await browser.open({ html: HTML, preview: true }, { clock: true });
    const many: FixturePage[] = Array.from({ length: 12 }, (_, i) => ({ lines: [[`Page ${i + 1}`, 40, 350]] }));
    let pdf = fixturePdf(many, []);
    await answerCompiles(page, () => ({ pdf }));
    await page.evaluate(() => window.harness.preview!.show());
    await waitForPages(page, 12);
    // A canvas PDF.js drew has opaque pixels; one not drawn yet is transparent.
    const drawn = () =>
      page.evaluate(() =>
        Array.from(document.querySelectorAll<HTMLCanvasElement>(".preview canvas"), (c) => c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 === 3 && v > 0)),
      );
    await expect.poll(async () => (await drawn())[0], { timeout: 20000 }).toBe(true);
    // The pane shows two pages of the twelve: those and the next are drawn, not the last ones.
    expect((await drawn()).slice(0, 3)).toEqual([true, true, true]);
    expect((await drawn()).slice(4)).toEqual(Array(8).fill(false));
    await page.evaluate(() => {
      const pane = document.querySelector(".preview") as HTMLElement;
      pane.scrollTop = pane.scrollHeight;
    });
    await expect
      .poll(async () => {
        await page.clock.runFor(20);
        return (await drawn()).slice(-2);
      }, { timeout: 20000 })
      .toEqual([true, true]);
    // A new compile of as many pages draws the last ones afresh at once, the first ones keep their drawing until seen.
    pdf = fixturePdf(many.map((p) => ({ lines: [...p.lines, ["again", 40, 300] as [string, number, number]] })), []);
    await page.keyboard.type("z");
    await page.clock.runFor(400);
    await expect.poll(async () => {
      await page.clock.runFor(5);
      const now = await drawn();
      return [...now.slice(0, 3), ...now.slice(-2)];
    }, { timeout: 20000 }).toEqual([true, true, true, true, true]);
    expect(await pagesDrawn(page)).toHaveLength(12);
    await page.close();
  });

  test("a wider pane redraws 100 ms after the change, without a request", async () => {
    const page = await browser.open({ html: HTML, preview: true }, { clock: true });
    const sources = await answerCompiles(page, () => ({ pdf: fixturePdf(PAGES, TOPS) }));
    await page.evaluate(() => window.harness.preview!.show());
    await waitForPages(page, 2);
    const widths = () => page.evaluate(() => Array.from(document.querySelectorAll<HTMLCanvasElement>(".preview canvas"), (c) => (c.dataset.old ? 0 : parseFloat(c.style.width))));
    const before = await widths();
    await page.evaluate(() => {
      for (const c of document.querySelectorAll<HTMLCanvasElement>(".preview canvas")) c.dataset.old = "1";
      document.querySelector<HTMLElement>(".preview")!.style.width = "480px";
    });
    // The size observer reports with the next rendering, outside the page's clock.
    await page.waitForTimeout(200);
    await page.clock.runFor(99);
    expect(await widths()).toEqual([0, 0]);
    await page.clock.runFor(1);
    await expect
      .poll(
        async () => {
          await page.clock.runFor(5);
          return (await widths()).filter((w) => w > before[0] + 100).length;
        },
        { timeout: 20000 },
      )
      .toBe(2);
    expect(sources).toHaveLength(1);
    await page.close();
  });

  // Page 1 shows the second block's area (from 312 pt down) with a line of `line` in it.
  test.each([
    ["above the first anchor: the first block", "Epsilon", 388, "<w-paragraph>¦Alpha¦</w-paragraph><w-paragraph>¦Beta¦</w-paragraph><w-paragraph>¦‸Epsilon¦</w-paragraph>", 0],
    ["on a line found once elsewhere: there", "Epsilon", 300, "<w-paragraph>¦‸Alpha¦</w-paragraph><w-paragraph>¦Beta¦</w-paragraph><w-paragraph>¦Epsilon¦</w-paragraph>", 2],
    ["on a line found twice elsewhere: the block's start", "Alpha", 300, "<w-paragraph>¦Alpha¦</w-paragraph><w-paragraph>¦Beta¦</w-paragraph><w-paragraph>¦‸Alpha¦</w-paragraph>", 1],
  ])("a click %s", async (_, line, baseline, html, block) => {
    const page = await browser.open({ html, preview: true }, { clock: true });
    await answerCompiles(page, () => ({ pdf: fixturePdf([{ lines: [[line, 40, 300]] }, { lines: [] }], TOPS) }));
    await page.evaluate(() => window.harness.preview!.show());
    await waitForPages(page, 2);
    const box = await page.locator(".preview canvas").first().boundingBox();
    const scale = box!.width / 300;
    await page.mouse.click(box!.x + 45 * scale, box!.y + (400 - baseline - 4) * scale);
    const caretIn = () => page.evaluate(() => window.harness.shown().split("</w-paragraph>").findIndex((p) => p.includes("‸")));
    await expect.poll(caretIn).toBe(block);
    if (block === 1) expect(await page.evaluate(() => window.harness.shown())).toContain("¦‸Beta¦");
    await page.close();
  });

  test("a block added since the last compile hides the band while the caret is in it", async () => {
    const page = await browser.open({ html: HTML, preview: true }, { clock: true });
    await answerCompiles(page, () => ({ pdf: fixturePdf(PAGES, TOPS) }));
    await page.evaluate(() => window.harness.preview!.show());
    await waitForPages(page, 2);
    const hidden = () => page.evaluate(() => document.querySelector<HTMLElement>(".preview .sync-mark")!.hidden);
    expect(await hidden()).toBe(false);
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Enter");
    await page.clock.runFor(120);
    expect(await hidden()).toBe(true);
    await page.keyboard.press("ArrowUp");
    await page.clock.runFor(120);
    expect(await hidden()).toBe(false);
    await page.close();
  });

  test("one link too many: pages, no band, clicks ignored", async () => {
    const page = await browser.open({ html: HTML, preview: true }, { clock: true });
    await answerCompiles(page, () => ({ pdf: fixturePdf(PAGES, [...TOPS, [2, 100]]) }));
    await page.evaluate(() => window.harness.preview!.show());
    await waitForPages(page, 2);
    expect(await page.evaluate(() => document.querySelector(".preview")!.getAttribute("data-anchors"))).toBe("0");
    await page.clock.runFor(200);
    expect(await page.evaluate(() => document.querySelector<HTMLElement>(".preview .sync-mark")!.hidden)).toBe(true);
    const before = await page.evaluate(() => window.harness.commands.length);
    await page.locator(".preview canvas").first().click();
    expect(await page.evaluate(() => window.harness.commands.length)).toBe(before);
    await page.close();
  });
});
