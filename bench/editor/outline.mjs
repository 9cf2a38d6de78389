#!/usr/bin/env node
// Typing in the shipped page's default view (the outline pane open beside the
// text), in the system's Chromium: the time from a key's keydown to the end of
// the next frame, which holds the outline's update, at the end of long documents.
//   node bench/editor/outline.mjs [--quick] [--hidden]
// --hidden: the same with the outline hidden (the view Focus).
// --bare: the outline's tree hidden, the page as it is otherwise: what the rest of the page costs.
// BENCH_TRACE=1: the browser's time per key by kind of work (layout, paint, script …).
// Prints medians and the worst key in milliseconds. Needs the front end's npm packages.
// The goal: at most 16 ms at 1,000 paragraphs and 33 ms at 5,000.
// Figures of 18 December 2026, on a shared machine under a load of about 20 on 15 cores
// (median / worst, ms):       outline open     --bare (the tree hidden)
//   1,000 paragraphs           18.5-20.1 / 23-34   17.3 / 38
//   5,000 paragraphs           32.7-35.1 / 44-49   26.5 / 33
// With the rows in one list (every row laid out, prepainted and painted at every key), the
// reference chips counting every target's number and the toolbar walking every element per
// key: 21-25 / 29-52 and 53-84 / 64-172. Before the outline kept its rows: 389 ms and 2,043 ms
// (--quick). The main thread's work per key at 5,000 is now the same with the tree as without
// (BENCH_TRACE=1); what is left is the text view's own layout and painting and the frame.
import { execFileSync } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, serveFolder } from "../lib/benchPage.mjs";
import { inclusiveTimes } from "../lib/profile.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.resolve(here, "../../frontend");
const quick = process.argv.includes("--quick");
const hidden = process.argv.includes("--hidden");
const bare = process.argv.includes("--bare");
// --profile: where the time of the keys at 5,000 paragraphs goes, by function, the calls included
// (with BENCH_BUILD naming a build script of one's own, e.g. an unminified one).
const profile = process.argv.includes("--profile");

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const folder = await mkdtemp(path.join(tmpdir(), "tarvel-bench-app-"));
execFileSync(process.execPath, [process.env.BENCH_BUILD ?? path.join(frontend, "scripts/build.mjs"), folder], { cwd: frontend, stdio: "inherit" });
const { url, close } = await serveFolder(folder);
const browser = await launchChromium();

// Per key: keydown (captured first) to the task after the next frame's drawing.
const PROBE = () => {
  window.frames_ = [];
  window.addEventListener(
    "keydown",
    () => {
      const t0 = performance.now();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => window.frames_.push(performance.now() - t0);
        channel.port2.postMessage(null);
      });
    },
    true,
  );
};

async function row(n) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error(String(error)));
  await page.addInitScript(PROBE);
  if (hidden) await page.addInitScript(() => localStorage.setItem("tarvel.view", "focus"));
  await page.goto(url + "?nosplash");
  await page.waitForSelector("#app nav.outline .row", { state: "attached" });
  // n paragraphs pasted as plain text at the end of the new document.
  await page.evaluate((count) => {
    const text = document.querySelector("#app .text");
    const lines = Array.from({ length: count }, (_, i) => `Paragraph ${i} of the benchmark, with a few words to lay out.`).join("\n");
    const data = new DataTransfer();
    data.setData("text/plain", lines);
    text.focus();
    text.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, n);
  if (bare) await page.evaluate(() => (document.querySelector("nav.outline .tree").style.display = "none"));
  await page.keyboard.press("Control+End");
  await page.waitForTimeout(300);
  const keys = quick ? Array.from("abcdefghij") : [...Array.from("abcdefghijklmnopqrst"), ...Array(10).fill("Backspace")];
  await page.keyboard.press("x");
  await page.keyboard.press("Backspace");
  await page.waitForTimeout(200);
  await page.evaluate(() => (window.frames_.length = 0));
  const cdp = profile ? await context.newCDPSession(page) : null;
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await cdp.send("Profiler.start");
    await cdp.send("Performance.enable");
  }
  const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  const before = cdp ? await metrics() : null;
  const tracer = process.env.BENCH_TRACE ? await context.newCDPSession(page) : null;
  const events = [];
  if (tracer) {
    tracer.on("Tracing.dataCollected", (d) => events.push(...d.value));
    await tracer.send("Tracing.start", { categories: "devtools.timeline", transferMode: "ReportEvents" });
  }
  for (const key of keys) {
    const before = await page.evaluate(() => window.frames_.length);
    await page.keyboard.press(key);
    await page.waitForFunction((b) => window.frames_.length > b, before);
  }
  const got = await page.evaluate(() => window.frames_.splice(0));
  if (tracer) {
    const ended = new Promise((resolve) => tracer.once("Tracing.tracingComplete", resolve));
    await tracer.send("Tracing.end");
    await ended;
    const by = new Map();
    for (const e of events) if (e.ph === "X" && e.dur) by.set(e.name, (by.get(e.name) ?? 0) + e.dur);
    for (const [name, us] of [...by].sort((a, b) => b[1] - a[1]).slice(0, 15)) console.log(`${(us / 1000 / keys.length).toFixed(2).padStart(8)} ms/key  ${name}`);
  }
  if (cdp) {
    const after = await metrics();
    const per = (k) => ((1000 * (after[k] - before[k])) / keys.length).toFixed(1);
    console.log(`per key: style ${per("RecalcStyleDuration")} ms, layout ${per("LayoutDuration")} ms, script ${per("ScriptDuration")} ms, task ${per("TaskDuration")} ms`);
    printProfile((await cdp.send("Profiler.stop")).profile);
  }
  const rows = await page.evaluate(() => document.querySelectorAll("#app nav.outline .row").length);
  console.log(
    `${`${n.toLocaleString("en")} paragraphs`.padEnd(18)} ${String(rows).padStart(5)} outline rows   key → next frame median ${median(got).toFixed(1).padStart(6)} ms, worst ${Math.max(...got).toFixed(1).padStart(6)} ms`,
  );
  await context.close();
}

/** Milliseconds under each function, its calls included, the 30 largest. */
function printProfile(p) {
  for (const [name, us] of inclusiveTimes(p).slice(0, 30)) console.log(`${(us / 1000).toFixed(1).padStart(8)} ms  ${name}`);
}

try {
  console.log(hidden ? "The view Focus (outline hidden)" : "The default view, the outline open");
  for (const n of profile ? [5000] : [1000, 5000]) await row(n);
} finally {
  await browser.close();
  await close();
  await rm(folder, { recursive: true, force: true });
}
