// The preview pane in the shipped page: shown and hidden through the side
// menu's views, redrawn when its width changes, drawn at the screen's pixel
// ratio, and (with a native build) the new document compiled by the real
// compile service.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { startApp, type TestApp } from "./browser";
import { tinyPdf } from "./pdfFixture";
import { strToU8, zipSync } from "fflate";

const here = path.dirname(fileURLToPath(import.meta.url));
const BUILD = process.env.TARVEL_BUILD_DIR ?? path.resolve(here, "../../../build");
const COMPILER = path.join(BUILD, "tools/quorel-compile");

let app: TestApp;
beforeAll(async () => {
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
});

/** A PDF (with the compiler's warnings, when it gave any) or an error. */
type Answer = (body: string) => Promise<(Buffer & { warnings?: string[] }) | { error: string }>;

const fixture: Answer = async () => Buffer.from(tinyPdf(300, 400));

/** Answers through the native compiler, each request written into the folder first; its warnings come as the window's bridge sends them. */
function compiled(folder: string): Answer {
  let sent = 0;
  return async (body) => {
    const file = path.join(folder, `request-${++sent}.json`);
    await writeFile(file, body);
    return new Promise((resolve) =>
      execFile(COMPILER, ["--request", file, "--warnings-json"], { encoding: "buffer", maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
        const [warnings, ...rest] = stderr.toString().split("\n");
        resolve(error ? { error: rest.join("\n").trim() || String(error) } : Object.assign(stdout, { warnings: JSON.parse(warnings) as string[] }));
      }),
    );
  };
}

/** The page with its compile requests answered by `answer`; `sources` records what each one sent. */
async function openPage(options: { answer?: Answer; deviceScaleFactor?: number; query?: string } = {}): Promise<{ page: Page; sources: string[] }> {
  const sources: string[] = [];
  const answer = options.answer ?? fixture;
  const page = await app.open(
    async (p) => {
      await p.route("**/api/quorel", async (route) => {
        const body = route.request().postData() ?? "{}";
        sources.push((JSON.parse(body) as { source: string }).source);
        const reply = await answer(body);
        if (Buffer.isBuffer(reply)) {
          const headers: Record<string, string> = reply.warnings?.length ? { "Tarvel-Warnings": JSON.stringify(reply.warnings).replace(/[^\x20-\x7e]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`) } : {};
          await route.fulfill({ status: 200, contentType: "application/pdf", body: reply, headers });
        }
        else await route.fulfill({ status: 422, contentType: "application/json", body: JSON.stringify(reply) });
      });
    },
    options.query ?? "",
    options.deviceScaleFactor ? { deviceScaleFactor: options.deviceScaleFactor } : {},
  );
  page.on("dialog", (dialog) => void dialog.accept());
  await page.waitForSelector("#app aside.menu button.view");
  await page.waitForSelector("#app .text > w-body > :first-child");
  return { page, sources };
}

/** The warnings box of the preview: its title and items, or null while hidden. */
const warningsShown = (page: Page) =>
  page.evaluate(() => {
    const box = document.querySelector<HTMLDetailsElement>(".panes > .preview > .warnings");
    if (!box || box.hidden) return null;
    return { title: box.querySelector("summary")?.textContent ?? "", items: Array.from(box.querySelectorAll("pre"), (p) => p.textContent ?? "") };
  });

async function chooseView(page: Page, view: string): Promise<void> {
  if (await page.locator(".view-menu").isHidden()) await page.click("aside.menu button.view");
  await page.click(`.view-menu [data-view="${view}"]`);
}

const canvases = (page: Page) =>
  page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLCanvasElement>(".panes > .preview canvas"), (c) => ({
      label: c.getAttribute("aria-label"),
      pixels: c.width,
      css: parseFloat(c.style.width),
    })),
  );

const drawn = (page: Page, count: number) =>
  expect.poll(async () => (await canvases(page)).length, { timeout: 20000 }).toBe(count);

describe("the preview pane in the page", () => {
  test("Preview, Write, then Side by side: each showing compiles, the same text again", async () => {
    const { page, sources } = await openPage();
    await chooseView(page, "preview");
    await drawn(page, 1);
    await expect.poll(() => sources.length).toBe(1);
    await chooseView(page, "write");
    expect(await page.evaluate(() => (document.querySelector(".panes > .preview") as HTMLElement).hidden)).toBe(true);
    await page.waitForTimeout(600);
    expect(sources).toHaveLength(1);
    await chooseView(page, "side");
    await expect.poll(() => sources.length).toBe(2);
    expect(sources[1]).toBe(sources[0]);
    await drawn(page, 1);
    await page.close();
  });

  test("a wider pane redraws its pages without a request", async () => {
    const { page, sources } = await openPage();
    await chooseView(page, "side");
    await page.keyboard.press("Escape");
    await drawn(page, 1);
    await expect.poll(() => sources.length).toBe(1);
    const [before] = await canvases(page);
    const splitter = page.locator(".panes > .splitter");
    await splitter.focus();
    for (let i = 0; i < 5; i++) await page.keyboard.press("ArrowLeft");
    await expect.poll(async () => (await canvases(page))[0]?.css ?? 0).toBeGreaterThan(before.css + 20);
    await page.waitForTimeout(600);
    expect(sources).toHaveLength(1);
    await page.close();
  });

  test("at a device pixel ratio of 2 a page's canvas has twice its CSS width in pixels", async () => {
    const { page } = await openPage({ deviceScaleFactor: 2 });
    await chooseView(page, "side");
    await drawn(page, 1);
    const [sheet] = await canvases(page);
    expect(sheet.label).toBe("Page 1");
    expect(Math.abs(sheet.pixels - 2 * sheet.css)).toBeLessThanOrEqual(1);
    await page.close();
  });

  // The compile requests go to the native command-line tool, as the window's bridge would.
  test.skipIf(!existsSync(COMPILER))("the new document compiled by the compile service: its pages and one index link per block", async () => {
    const folder = await mkdtemp(path.join(tmpdir(), "tarvel-request-"));
    try {
      const { page } = await openPage({ answer: compiled(folder) });
      await chooseView(page, "side");
      await expect
        .poll(() => page.evaluate(() => document.querySelector(".panes > .preview")?.getAttribute("data-anchors") ?? null), { timeout: 60000 })
        .toBe("8");
      await expect.poll(async () => (await canvases(page))[0]?.label, { timeout: 20000 }).toBe("Page 1");
      expect(await page.evaluate(() => (document.querySelector(".panes > .preview .status") as HTMLElement).hidden)).toBe(true);
      expect(await page.evaluate(() => (document.querySelector(".panes > .preview .sync-mark") as HTMLElement).hidden)).toBe(false);
      // The look's code font list falls back to a face it names: no fault of the document.
      expect(await warningsShown(page)).toEqual(null);
      await page.close();
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  }, 90000);

  test.skipIf(!existsSync(COMPILER))("a new recipe, whose name starts a page, begins on page 1: the index boxes take no page of their own", async () => {
    const folder = await mkdtemp(path.join(tmpdir(), "tarvel-request-"));
    try {
      const { page } = await openPage({ answer: compiled(folder), query: "?template=recipe" });
      await chooseView(page, "side");
      const blocks = await page.evaluate(() => document.querySelector("#app .text > w-body")!.childElementCount);
      await expect
        .poll(() => page.evaluate(() => document.querySelector(".panes > .preview")?.getAttribute("data-anchors") ?? null), { timeout: 60000 })
        .toBe(String(blocks + 1));
      await expect.poll(async () => (await canvases(page)).map((c) => c.label), { timeout: 20000 }).toEqual(["Page 1"]);
      await page.close();
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  }, 90000);

  test.skipIf(!existsSync(COMPILER))("a text font of the settings reaches the PDF through a free face of the same metrics; one without any is warned of beside the pages", async () => {
    const folder = await mkdtemp(path.join(tmpdir(), "tarvel-request-"));
    try {
      const replies: Buffer[] = [];
      const compile = compiled(folder);
      const { page } = await openPage({
        answer: async (body) => {
          const reply = await compile(body);
          if (Buffer.isBuffer(reply)) replies.push(reply);
          return reply;
        },
      });
      const manifest = { format: "tarvel", formatVersion: 1, template: "document", templateVersion: 1, tarvelVersion: "0000000" };
      const html = `<w-body text-font="courier" title-font="times"><w-title>\u200bNotes\u200b</w-title><w-paragraph>\u200bTyped on a machine.\u200b</w-paragraph></w-body>`;
      const file = Buffer.from(zipSync({ "manifest.json": strToU8(JSON.stringify(manifest)), "document.html": strToU8(html) }));
      const chooser = page.waitForEvent("filechooser");
      await page.click("aside.menu button.menu-button.open");
      await (await chooser).setFiles({ name: "mono.tarvel", mimeType: "application/octet-stream", buffer: file });
      await page.waitForFunction(() => document.querySelector("#app .text > w-body")?.getAttribute("text-font") === "courier");
      replies.length = 0;
      await chooseView(page, "side");
      await expect.poll(() => replies.length, { timeout: 60000 }).toBeGreaterThan(0);
      expect(replies.at(-1)!.toString("latin1")).toMatch(/\/FontName \/[A-Z]{6}\+(LiberationMono|TeXGyreCursor|NimbusMonoPS)/);
      // "Courier New", "Courier", "Times New Roman" and "Times" are not installed, but their stand-ins are: nothing to warn of.
      await expect.poll(async () => (await canvases(page))[0]?.label, { timeout: 20000 }).toBe("Page 1");
      expect(await warningsShown(page)).toEqual(null);
      // A font with no stand-in installed is named beside the pages, at the settings that chose it.
      const georgia = html.replace('"courier"', '"georgia"').replace(' title-font="times"', "");
      const other = page.waitForEvent("filechooser");
      await page.click("aside.menu button.menu-button.open");
      await (await other).setFiles({ name: "serif.tarvel", mimeType: "application/octet-stream", buffer: Buffer.from(zipSync({ "manifest.json": strToU8(JSON.stringify(manifest)), "document.html": strToU8(georgia) })) });
      await page.waitForFunction(() => document.querySelector("#app .text > w-body")?.getAttribute("text-font") === "georgia");
      await expect.poll(() => warningsShown(page), { timeout: 60000 }).toEqual({
        title: "1 warning from the compiler",
        items: [expect.stringMatching(/^warning: unknown font family: georgia\n {2}in the template or the document settings$/)],
      });
      await page.close();
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  }, 90000);

  test("in Humble's side by side view a margin note stays in the margin, clear of the text", async () => {
    const { page } = await openPage({ query: "?template=micro" });
    for (const view of ["write", "side"]) {
      await chooseView(page, view);
      await page.waitForSelector("#app .text w-marginnote");
      const place = await page.evaluate(() => {
        const body = document.querySelector("#app .text > w-body") as HTMLElement;
        const note = (document.querySelector("#app .text w-marginnote") as HTMLElement).getBoundingClientRect();
        const text = body.getBoundingClientRect().left + parseFloat(getComputedStyle(body).paddingLeft);
        return { noteRight: Math.round(note.right), textLeft: Math.round(text) };
      });
      expect(place.noteRight, view).toBeLessThanOrEqual(place.textLeft);
    }
    await page.close();
  });
});
