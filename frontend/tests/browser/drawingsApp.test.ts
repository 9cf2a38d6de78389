// Inline drawings in the shipped page: collapsed formulas and code drawn from
// the SVG answers of the compile service (the native command-line tool when
// it is built, a stand-in otherwise), one request per drawing, failures kept
// out of the cache, theme changes and the width of a code block.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { startApp, type TestApp } from "./browser";

const here = path.dirname(fileURLToPath(import.meta.url));
const BUILD = process.env.TARVEL_BUILD_DIR ?? path.resolve(here, "../../../build");
const COMPILER = path.join(BUILD, "tools/quorel-compile");
const NATIVE = existsSync(COMPILER);
const shots = process.env.TARVEL_SHOTS;
const Z = "\u200b";

let app: TestApp;
let folder: string;
beforeAll(async () => {
  [app, folder] = await Promise.all([startApp(), mkdtemp(path.join(tmpdir(), "tarvel-drawings-"))]);
});
afterAll(async () => {
  await app?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

interface Request {
  source: string;
  format: string;
}

let sent = 0;
/** The compile service's answer: the tool's output, or its message as an error. */
async function answer(body: string): Promise<{ svg: string } | { error: string }> {
  if (!NATIVE) {
    const { source } = JSON.parse(body) as { source: string };
    if (source.includes("zzq")) return { error: "error: unknown variable: zzq" };
    return { svg: '<svg xmlns="http://www.w3.org/2000/svg" width="30" height="10"><rect width="30" height="10"/></svg>' };
  }
  const file = path.join(folder, `request-${++sent}.json`);
  await writeFile(file, body);
  return new Promise((resolve) =>
    execFile(COMPILER, ["--request", file], { maxBuffer: 64 << 20 }, (error, stdout, stderr) =>
      resolve(error ? { error: stderr || String(error) } : { svg: stdout }),
    ),
  );
}

/** The shipped page with `html` pasted over its whole document; `requests` records every compile request. */
async function pageWith(html: string, css = ""): Promise<{ page: Page; requests: Request[] }> {
  const requests: Request[] = [];
  const page = await app.open(async (p) => {
    await p.route("**/api/quorel", async (route) => {
      const body = route.request().postData() ?? "{}";
      requests.push(JSON.parse(body) as Request);
      const reply = await answer(body);
      if ("svg" in reply) await route.fulfill({ status: 200, contentType: "image/svg+xml", body: reply.svg });
      else await route.fulfill({ status: 422, contentType: "application/json", body: JSON.stringify(reply) });
    });
  });
  page.on("dialog", (dialog) => void dialog.accept());
  await page.waitForSelector("#app .text > w-body > w-title");
  if (css) await page.addStyleTag({ content: css });
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Delete");
  await page.evaluate((fragment) => {
    const data = new DataTransfer();
    data.setData("text/html", fragment);
    document.querySelector("#app .text")!.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, `<w-fragment>${html}<w-paragraph>${Z}end${Z}</w-paragraph></w-fragment>`);
  return { page, requests };
}

const formula = (tag: string, text: string) => `<${tag} collapsed=""><w-math-icon></w-math-icon>${Z}${text}${Z}</${tag}>`;

/** What each icon of `selector` shows: its drawing's SVG (when loaded), or its glyph with the tooltip. */
const icons = (page: Page, selector: string) =>
  page.evaluate((s) => {
    return Array.from(document.querySelectorAll(`#app ${s}`), (icon) => {
      const img = icon.shadowRoot?.querySelector("img");
      if (img) {
        const src = img.getAttribute("src") ?? "";
        const prefix = "data:image/svg+xml;charset=utf-8,";
        return { svg: src.startsWith(prefix) && img.complete && img.naturalWidth > 0 ? decodeURIComponent(src.slice(prefix.length)) : "" };
      }
      return { glyph: icon.shadowRoot?.querySelector("span")?.title ?? "" };
    });
  }, selector);

const colourOf = (source: string) => /fill: rgb\("([^"]+)"\)/.exec(source)?.[1] ?? "?";
const settle = (page: Page) => page.waitForTimeout(500);

describe("drawings in the shipped page", () => {
  test("a collapsed formula shows its SVG as an image; inline and block are two requests, a second equal icon none", async () => {
    const { page, requests } = await pageWith(
      `<w-paragraph>${Z}a ${formula("w-math", "x^2")} b ${formula("w-math", "x^2")}${Z}</w-paragraph>${formula("w-math-block", "x^2")}`,
    );
    await expect.poll(async () => (await icons(page, "w-math-icon")).filter((i) => i.svg).length, { timeout: 30000 }).toBe(3);
    const [first] = await icons(page, "w-math-icon");
    expect(first).toEqual({ svg: expect.stringContaining("<svg") });
    // The compile service's own SVG (its root class), drawn by the browser.
    if (NATIVE) expect(first.svg).toContain('class="quorel-doc"');
    if (shots) await page.locator("#app .text").screenshot({ path: path.join(shots, "drawings.png") });
    await settle(page);
    expect(requests.map((r) => r.format)).toEqual(["svg", "svg"]);
    expect(requests.map((r) => r.source.split("\n")[2]).sort()).toEqual(["$ x^2 $", "$x^2$"]);
    await page.close();
  });

  test("a failing answer shows the glyph with the message as tooltip, and the next drawing asks again", async () => {
    const { page, requests } = await pageWith(`<w-paragraph>${Z}${formula("w-math", "zzq")} and ${formula("w-math", "x^2")}${Z}</w-paragraph>`);
    await expect.poll(async () => (await icons(page, "w-math-icon"))[0], { timeout: 30000 }).toEqual({ glyph: expect.stringContaining("unknown variable: zzq") });
    await expect.poll(async () => (await icons(page, "w-math-icon"))[1], { timeout: 30000 }).toEqual({ svg: expect.stringContaining("<svg") });
    const asked = (text: string) => requests.filter((r) => r.source.includes(text)).length;
    expect([asked("zzq"), asked("x^2")]).toEqual([1, 1]);
    // Every icon draws again: only the failed drawing was not kept.
    await page.evaluate(() => document.dispatchEvent(new Event("tarvel:appearance")));
    await expect.poll(() => asked("zzq"), { timeout: 30000 }).toBe(2);
    await settle(page);
    expect(asked("x^2")).toBe(1);
    await page.close();
  });

  test("a theme change asks again with the new text colour", async () => {
    const { page, requests } = await pageWith(`<w-paragraph>${Z}${formula("w-math", "x^2")}${Z}</w-paragraph>`);
    await expect.poll(() => requests.length, { timeout: 30000 }).toBe(1);
    await page.evaluate(() => (document.querySelector("dialog.settings") as HTMLDialogElement).showModal());
    await page.locator("dialog.settings #settings-field-theme").selectOption("dark");
    await expect.poll(() => requests.length, { timeout: 30000 }).toBe(2);
    const [before, after] = requests.map((r) => colourOf(r.source));
    expect(after).not.toBe(before);
    const shown = await page.evaluate(() => getComputedStyle(document.querySelector("#app w-math")!).color);
    const hex = "#" + (shown.match(/\d+/g) ?? []).slice(0, 3).map((n) => Number(n).toString(16).padStart(2, "0")).join("");
    expect(after).toBe(hex);
    await expect.poll(async () => (await icons(page, "w-math-icon"))[0], { timeout: 30000 }).toEqual({ svg: expect.stringContaining(after) });
    await page.close();
  });

  test("a collapsed code block 400 px wide is sent a page 300pt wide", async () => {
    const { page, requests } = await pageWith(
      `<w-quorel-block collapsed=""><w-quorel-icon></w-quorel-icon>${Z}*bold* code${Z}</w-quorel-block>`,
      "#app w-quorel-block { display: block; box-sizing: border-box; width: 400px; }",
    );
    await expect.poll(() => requests.length, { timeout: 30000 }).toBe(1);
    expect(requests[0].source.split("\n")[0]).toBe("#set page(width: 300pt, height: auto, margin: (x: 0pt, y: 4pt), fill: none)");
    await expect.poll(async () => (await icons(page, "w-quorel-icon"))[0], { timeout: 30000 }).toEqual({ svg: expect.stringContaining("<svg") });
    await page.close();
  });
});
