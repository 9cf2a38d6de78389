#!/usr/bin/env node
// Typing in the shipped page's default view (the outline pane open beside the
// text), in the system's Chromium: the time from a key's keydown to the end of
// the next frame, which holds the outline's update, at the end of long documents.
//   node bench/editor/outline.mjs [--quick] [--hidden] [--bare] [--typist] [--poll-frames] [--at=N] [--profile]
// --hidden: the same with the outline hidden (the view Focus).
// --bare: the outline's tree hidden, the page as it is otherwise: what the rest of the page costs.
// BENCH_TRACE=1: the browser's time per key by kind of work (layout, paint, script …).
// Prints medians and the worst key in milliseconds. Needs the front end's npm packages.
// The goal: at most 16 ms at 1,000 paragraphs and 33 ms at 5,000.
// BENCH_TRACE=1 also prints, per key, the keydown's task, the page's other tasks before the next
// frame, and the frame's main-thread part with its commit (the wait for the compositor) apart.
//
// Figures of 18 December 2026, 08:10-08:20, the page before and after this round paired in turn,
// three runs each (six with --poll-frames), on a shared machine under a load of 15-20 on 15 cores
// (median / worst, ms):              before                    after
//   1,000 paragraphs                 15.7-17.9 / 24.9-35.4     10.6-12.5 / 14.3-23.6
//   5,000 paragraphs                 30.5-34.9 / 35.4-47.5     22.5-26.8 / 38.8-39.8
//   --poll-frames, 1,000             17.3-20.1 / 26.1-52.6     11.5-18.4 / 19.6-36.7
//   --poll-frames, 5,000             34.3-42.6 / 44.7-79.9     25.6-32.0 / 32.5-73.5
//   --typist (one run), 1,000/5,000  19.2 / 39.9               10.6 / 24.7
// With --poll-frames a key waits either for the next refresh (about 12 ms, then 17-18 ms) or not
// (11-13 ms), run by run. Per key at 1,000 (BENCH_TRACE=1): keydown task 2.6 -> 2.3 ms, other
// tasks before the frame 3.3 -> 0 ms, frame 6.6 -> 5.6 ms, commit 2.8 -> 2.6 ms. What went:
// - the caret's blink ran, and started over, at every key: the browser then drew frames in step
//   with the display and each key waited for the next refresh. It stays solid while keys come;
// - every key scrolled the caret's paragraph into view although it was in view, and the browser
//   answered that by drawing the whole visible text again (20 tiles rastered per key, now 4);
// - the text pane's own background was drawn again whole after each layout of its content: the
//   desk is now drawn behind the panes;
// - the caret moved by left/top, a second layout per key: now by a transform;
// - rows had a clip and an opacity each (compositing work per row and frame). The typed
//   paragraph's row still shows its new title in the key's frame, as the pane's rendering rule
//   asks: held back until the typing paused it saved little (after, with the row in the frame,
//   08:19-08:33, load 10-15: 1,000 10.2-12.8 / 20.2-25.3, --poll-frames 11.9-13.1 / 20.7-21.2;
//   5,000 23.0-29.8 / 26.0-41.2);
// - the empty outlines measured the page at every frame with none to draw; the settings dialog
//   set its selects at every key.
// What is left is the browser's own: at 1,000 paragraphs the layout of the text (1.3 ms, as for a
// plain editable element), painting, layerizing and the commit (the outline's hundred drawn rows
// are about 1 ms of it, --bare). Earlier figures (load about 20, --poll-frames): 18.5-20.1 / 23-34
// and 32.7-35.1 / 44-49; --bare 17.3 / 38 and 26.5 / 33. With the rows in one list (every row laid
// out, prepainted and painted at every key), the reference chips counting every target's number
// and the toolbar walking every element per key: 21-25 / 29-52 and 53-84 / 64-172. Before the
// outline kept its rows: 389 ms and 2,043 ms (--quick).
import { execFileSync } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, serveFolder } from "../lib/benchPage.mjs";
import { inclusiveTimes, keyPhases, mainThreadSelfTimes } from "../lib/profile.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.resolve(here, "../../frontend");
const quick = process.argv.includes("--quick");
const hidden = process.argv.includes("--hidden");
const bare = process.argv.includes("--bare");
// --profile: where the time of the keys at 5,000 paragraphs goes, by function, the calls included
// (with BENCH_BUILD naming a build script of one's own, e.g. an unminified one).
const profile = process.argv.includes("--profile");
// --typist: each key a random 0-17 ms after the last key's frame, as a typist's keys come at any
// place of a frame; without it each key follows the last one's frame as soon as the tool sees it.
const typist = process.argv.includes("--typist");
// --poll-frames: the tool waits for each key's frame by looking at every frame, as it did before
// 18 December 2026. That asks the page for a frame at every refresh of the display while it
// waits, which keeps the page's frames in step with the display: each key may then wait for the
// next refresh, where a page on which nothing moves gets its frame started at once.
const pollFrames = process.argv.includes("--poll-frames");
// --at=N: only that many paragraphs (the profile takes 5,000 by default).
const at = process.argv.find((a) => a.startsWith("--at="));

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
        channel.port1.onmessage = () => {
          window.frames_.push(performance.now() - t0);
          window.frameSeen_?.();
        };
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
    await tracer.send("Tracing.start", { categories: "toplevel,devtools.timeline,disabled-by-default-devtools.timeline", transferMode: "ReportEvents" });
  }
  for (const key of keys) {
    const before = await page.evaluate(() => window.frames_.length);
    if (typist) await new Promise((resolve) => setTimeout(resolve, Math.random() * 17));
    await page.keyboard.press(key);
    if (pollFrames) await page.waitForFunction((b) => window.frames_.length > b, before);
    else await page.evaluate((b) => window.frames_.length > b || new Promise((resolve) => (window.frameSeen_ = resolve)), before);
  }
  const got = await page.evaluate(() => window.frames_.splice(0));
  if (tracer) {
    const ended = new Promise((resolve) => tracer.once("Tracing.tracingComplete", resolve));
    await tracer.send("Tracing.end");
    await ended;
    for (const [name, us] of mainThreadSelfTimes(events).slice(0, 20)) console.log(`${(us / 1000 / keys.length).toFixed(2).padStart(8)} ms/key  ${name}`);
    const phases = keyPhases(events);
    console.log(`per key (medians): keydown task ${phases.key.toFixed(2)} ms, other tasks before the frame ${phases.between.toFixed(2)} ms, frame ${phases.frame.toFixed(2)} ms + commit ${phases.commit.toFixed(2)} ms`);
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
  for (const [name, us] of inclusiveTimes(p).slice(0, Number(process.env.BENCH_PROFILE_TOP ?? 30))) console.log(`${(us / 1000).toFixed(1).padStart(8)} ms  ${name}`);
}

try {
  console.log(hidden ? "The view Focus (outline hidden)" : "The default view, the outline open");
  for (const n of at ? [Number(at.slice(5))] : profile ? [5000] : [1000, 5000]) await row(n);
} finally {
  await browser.close();
  await close();
  await rm(folder, { recursive: true, force: true });
}
