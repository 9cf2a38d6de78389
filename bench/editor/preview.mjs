#!/usr/bin/env node
// The preview of a long document in the shipped page, in the system's Chromium,
// compiled as the window compiles: by one compile worker of the program
// (BUILD_DIR/src/app/tarvel --compile-worker, build/ by default) that lives on between
// requests and keeps its caches, spoken to over its socket as the window does. From the
// last key to the updated pages in sight, and how much of it was the typing pause, the
// compile and the drawing.
//   node bench/editor/preview.mjs [BUILD_DIR] [--pages N] [--cli]
// --cli: each compile starts the command-line compiler (tools/quorel-compile) afresh instead.
// The goal: the pages updated at most 0.6 s after the typing pause (the 400 ms
// the preview waits after the last key) at 50 pages.
// Figures of 18 December 2026 on a shared machine (load about 20 on 15 cores), 45 pages of
// 406 blocks, medians of 5 keys, the worker: 0.47-0.52 s after the pause, of which the compile
// 0.14-0.16 s and the pages read and drawn 0.29-0.30 s. Before the index boxes were found by one
// query (a link to each block's label): the compile 1.4-1.7 s in the worker, 1.2 s from the
// command-line compiler started afresh; 2.46 s of drawing when every page was drawn.
import { execFile, execFileSync, spawn } from "node:child_process";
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
const cli = args.includes("--cli");
const compiler = path.join(build, cli ? "tools/quorel-compile" : "src/app/tarvel");
if (!existsSync(compiler)) {
  console.error(`preview bench: ${compiler} is missing`);
  process.exit(1);
}

/**
 * A compile worker of the program on the socket at its descriptor 3, as the window starts one.
 * Frames in the machine's byte order: request u64 id, u32 folder length, u64 text length,
 * folder, text; reply u64 id, u8 kind (0 output, 1 error, 2 retiring), u64 length, payload;
 * an output's payload is u32 warning count, each warning as u64 length and text, then the bytes.
 */
function startWorker(program) {
  const child = spawn(program, ["--compile-worker"], { stdio: ["ignore", "inherit", "inherit", "pipe"], env: { ...process.env, TARVEL_COMPILE_WORKER: "1" } });
  const socket = child.stdio[3];
  const waiting = new Map();
  let next = 0;
  let buffer = Buffer.alloc(0);
  socket.on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    while (buffer.length >= 17) {
      const length = Number(buffer.readBigUInt64LE(9));
      if (buffer.length < 17 + length) break;
      const id = Number(buffer.readBigUInt64LE(0));
      const kind = buffer[8];
      const payload = buffer.subarray(17, 17 + length);
      buffer = buffer.subarray(17 + length);
      const done = waiting.get(id);
      waiting.delete(id);
      if (!done) continue;
      if (kind !== 0) {
        done({ error: payload.toString() });
        continue;
      }
      let at = 4;
      for (let i = payload.readUInt32LE(0); i > 0; i--) at += 8 + Number(payload.readBigUInt64LE(at));
      done(Buffer.from(payload.subarray(at)));
    }
  });
  const folder = Buffer.from(path.dirname(program));
  return {
    compile(text) {
      const id = ++next;
      const body = Buffer.from(text);
      const head = Buffer.alloc(20);
      head.writeBigUInt64LE(BigInt(id), 0);
      head.writeUInt32LE(folder.length, 8);
      head.writeBigUInt64LE(BigInt(body.length), 12);
      socket.write(Buffer.concat([head, folder, body]));
      return new Promise((resolve) => waiting.set(id, resolve));
    },
    stop() {
      socket.destroy();
      child.kill();
    },
  };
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
const worker = cli ? null : startWorker(compiler);
try {
  const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  page.on("pageerror", (error) => console.error(String(error)));
  let sent = 0;
  let replied = 0;
  const compiles = [];
  await page.route("**/api/quorel", async (route) => {
    const body = route.request().postData() ?? "{}";
    const t0 = performance.now();
    let reply;
    if (worker) reply = await worker.compile(body);
    else {
      const file = path.join(folder, `request-${++sent}.json`);
      await writeFile(file, body);
      reply = await new Promise((resolve) =>
        execFile(compiler, ["--request", file], { encoding: "buffer", maxBuffer: 256 << 20 }, (error, stdout, stderr) =>
          resolve(error ? { error: stderr.toString() } : stdout),
        ),
      );
    }
    compiles.push(performance.now() - t0);
    if (process.env.BENCH_VERBOSE) console.log(`compile ${sent || compiles.length}: ${(compiles.at(-1) / 1000).toFixed(2)} s`);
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
  const anchors = await page.evaluate(() => [document.querySelector(".panes > .preview")?.getAttribute("data-anchors"), document.querySelector("#app .text > w-body").childElementCount + 1]);
  console.log(`${await canvases()} pages in the preview, ${anchors[0]} anchors read for ${anchors[1]} blocks and the end`);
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
  worker?.stop();
  await browser.close();
  await close();
  await rm(folder, { recursive: true, force: true });
}
