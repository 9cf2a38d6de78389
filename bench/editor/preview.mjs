#!/usr/bin/env node
// The preview of a long document in the shipped page, in the system's Chromium,
// compiled by the native compiler (BUILD_DIR/tools/quorel-compile, build/ by
// default): from the last key to the updated pages in sight, and how much of it
// was the typing pause, the compile and the drawing.
//   node bench/editor/preview.mjs [BUILD_DIR] [--pages N]
// The goal: the pages updated at most 0.6 s after the typing pause (the 400 ms
// the preview waits after the last key) at 50 pages. Each compile here starts the command-line
// compiler afresh, which the program's own service does not: the drawing figure is the one
// that is the page's own.
// Figures of 18 December 2026 on a shared machine (load about 25 on 15 cores), 50 pages, medians
// of 5 keys: the pages read and drawn 0.41-0.45 s after the compile's reply (2.46 s when every
// page was drawn); the command-line compile took 1.5-2.1 s of the 2.1-2.5 s after the pause.
import { execFile, execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, serveFolder } from "../lib/benchPage.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.resolve(here, "../../frontend");
const args = process.argv.slice(2);
const at = args.indexOf("--pages");
const pages = at >= 0 ? Number(args[at + 1]) : 50;
const build = path.resolve(args.find((a, i) => !a.startsWith("--") && args[i - 1] !== "--pages") ?? path.join(here, "../../build"));
const compiler = path.join(build, "tools/quorel-compile");
if (!existsSync(compiler)) {
  console.error(`preview bench: ${compiler} is missing`);
  process.exit(1);
}
const PAUSE = 400;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const folder = await mkdtemp(path.join(tmpdir(), "tarvel-bench-preview-"));
execFileSync(process.execPath, [path.join(frontend, "scripts/build.mjs"), folder], { cwd: frontend, stdio: "inherit" });
const { url, close } = await serveFolder(folder);
const browser = await launchChromium();
try {
  const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  page.on("pageerror", (error) => console.error(String(error)));
  let sent = 0;
  let replied = 0;
  const compiles = [];
  await page.route("**/api/quorel", async (route) => {
    const file = path.join(folder, `request-${++sent}.json`);
    await writeFile(file, route.request().postData() ?? "{}");
    const t0 = performance.now();
    const reply = await new Promise((resolve) =>
      execFile(compiler, ["--request", file], { encoding: "buffer", maxBuffer: 256 << 20 }, (error, stdout, stderr) =>
        resolve(error ? { error: stderr.toString() } : stdout),
      ),
    );
    compiles.push(performance.now() - t0);
    replied = Date.now();
    if (Buffer.isBuffer(reply)) await route.fulfill({ status: 200, contentType: "application/pdf", body: reply });
    else await route.fulfill({ status: 422, contentType: "application/json", body: JSON.stringify(reply) });
  });
  await page.goto(url + "?nosplash");
  await page.waitForSelector("#app .text > w-body > w-title");
  // About eight paragraphs of sixty words fill a page.
  await page.evaluate((count) => {
    const words = "The preview draws the pages of the document while the text is typed beside it, word after word.";
    const line = Array(5).fill(words).join(" ");
    const data = new DataTransfer();
    data.setData("text/plain", Array.from({ length: count * 8 }, (_, i) => `${i} ${line}`).join("\n"));
    const text = document.querySelector("#app .text");
    text.focus();
    text.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, pages);
  await page.keyboard.press("Control+Home");
  await page.click("aside.menu button.view");
  await page.click('.view-menu [data-view="side"]');
  const canvases = () => page.evaluate(() => document.querySelectorAll(".panes > .preview canvas").length);
  for (let i = 0; i < 600 && (await canvases()) < 2; i++) await page.waitForTimeout(100);
  console.log(`${await canvases()} pages in the preview`);
  // Per key: the time from keydown to the new pages in the column.
  await page.evaluate(() => {
    window.updates_ = [];
    let t0 = 0;
    window.addEventListener("keydown", () => void (t0 = performance.now()), true);
    window.swaps_ = [];
    new MutationObserver(() => {
      window.updates_.push(performance.now() - t0);
      window.swaps_.push(performance.timeOrigin + performance.now());
    }).observe(document.querySelector(".panes > .preview .pages"), { childList: true });
  });
  const fromKey = [];
  const drawing = [];
  for (let i = 0; i < 5; i++) {
    const before = await page.evaluate(() => window.updates_.length);
    compiles.length = 0;
    await page.keyboard.type("x");
    await page.waitForFunction((n) => window.updates_.length > n, before, { timeout: 60000 });
    fromKey.push(await page.evaluate(() => window.updates_.at(-1)));
    drawing.push((await page.evaluate(() => window.swaps_.at(-1))) - replied);
    await page.waitForTimeout(300);
  }
  const key = median(fromKey);
  console.log(
    `${pages} pages: from the key ${(key / 1000).toFixed(2)} s, after the pause ${((key - PAUSE) / 1000).toFixed(2)} s` +
      ` (the last compile ${(compiles.at(-1) / 1000).toFixed(2)} s, its pages read and drawn in ${(median(drawing) / 1000).toFixed(2)} s)`,
  );
} finally {
  await browser.close();
  await close();
  await rm(folder, { recursive: true, force: true });
}
