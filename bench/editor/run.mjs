#!/usr/bin/env node
// Editor speed in the system's Chromium: keydown to updated DOM when typing,
// deleting and splitting at the end of long documents and in the middle of a
// mixed one; opening a long saved document; pasting many lines.
//   node bench/editor/run.mjs [--quick]
// Prints medians in milliseconds. Needs the front end's npm packages.
//   BENCH_METRICS=a,Backspace,Enter  the browser's style, layout and script time per key instead
//   BENCH_ONLY_LONG=1                only the typing rows of 1 and 5,000 paragraphs and the mixed document
//   BENCH_ONLY_PASTE=1               only opening and pasting (with BENCH_OPEN=n,…: opening n paragraphs each)
//   BENCH_CSS="…"                    extra page style, to try a rule's effect
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, servePage } from "../lib/benchPage.mjs";
import { frameName, inclusiveTimes, sampledTimes } from "../lib/profile.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const quick = process.argv.includes("--quick");
// --profile: where the time of typing at the end of 5,000 paragraphs goes, by function
// (with --mixed: of Backspace in the middle of the mixed document; with --paste: of pasting 2,000 lines;
// with --inclusive: time under each function, its calls included).
const profile = process.argv.includes("--profile");

const EDGE = "\u200b";
const t = (s) => EDGE + s + EDGE;
const para = (i) => `<w-paragraph>${t(`Paragraph ${i} of the benchmark, with a few words to lay out.`)}</w-paragraph>`;
const paragraphs = (n, caret = true) =>
  Array.from({ length: n }, (_, i) => (caret && i === n - 1 ? para(i).replace(`${EDGE}</w-paragraph>`, `‸${EDGE}</w-paragraph>`) : para(i))).join("");

/** Blocks of every common kind; the caret at the end of the paragraph in the middle. */
function mixed(n) {
  const blocks = [];
  for (let i = 0; blocks.length < n; i++) {
    switch (i % 8) {
      case 0:
        blocks.push(`<w-section>${t(`Section ${i}`)}</w-section>`);
        break;
      case 2:
        blocks.push(`<w-item-list><w-item>${t("one")}</w-item><w-item depth="2">${t("two")}</w-item><w-item>${t("three")}</w-item></w-item-list>`);
        break;
      case 4:
        blocks.push(`<w-table><w-row><w-cell>${t("a")}</w-cell><w-cell>${t("b")}</w-cell></w-row><w-row><w-cell>${t("c")}</w-cell><w-cell>${t("d")}</w-cell></w-row></w-table>`);
        break;
      case 6:
        blocks.push(`<w-math-block><w-math-icon></w-math-icon>${t("x^2 + y^2")}</w-math-block>`);
        break;
      default:
        blocks.push(para(i));
    }
  }
  const middle = blocks.findIndex((b, i) => i >= n / 2 && b.startsWith("<w-paragraph>"));
  blocks[middle] = blocks[middle].replace(`${EDGE}</w-paragraph>`, `‸${EDGE}</w-paragraph>`);
  return blocks.join("");
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(2));

const { url, close } = await servePage(path.join(here, "page.ts"));
if (process.env.BENCH_SCRIPT) {
  // A script of one's own against the built page: node BENCH_SCRIPT URL.
  const { spawn } = await import("node:child_process");
  const child = spawn(process.execPath, [process.env.BENCH_SCRIPT, url], { stdio: "inherit" });
  await new Promise((resolve) => child.on("exit", resolve));
  await close();
  process.exit(0);
}
const browser = await launchChromium();

async function open(html) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error(String(error)));
  await page.goto(url);
  await page.waitForFunction(() => window.bench !== undefined);
  await page.evaluate(([h, css]) => window.harness.setup({ html: h, css }), [html, process.env.BENCH_CSS ?? ""]);
  await page.evaluate(() => window.bench.watch());
  return { page, close: () => context.close() };
}

async function press(page, key) {
  const before = await page.evaluate(() => window.bench.count());
  await page.keyboard.press(key);
  await page.waitForFunction((n) => window.bench.count() > n, before);
}

/** 20 characters, 20 Backspaces and 3 Enters at the caret. */
async function typing(label, html) {
  const { page, close } = await open(html);
  try {
    // Two warm-up keys, not counted.
    await press(page, "x");
    await press(page, "Backspace");
    await page.evaluate(() => window.bench.take());
    const all = [];
    const row = { label };
    const cells = [];
    for (const [name, keys] of [
      ["type", Array.from("abcdefghijklmnopqrst")],
      ["backspace", Array(20).fill("Backspace")],
      ["enter", Array(3).fill("Enter")],
    ]) {
      for (const key of keys) await press(page, key);
      const got = await page.evaluate(() => window.bench.take());
      all.push(...got);
      const m = (k) => ms(median(got.map((g) => g[k]))).padStart(6);
      cells.push(`${name} ${m("command")} ${m("handled")} ${m("laid")}`);
    }
    row.command = median(all.map((g) => g.command));
    row.handled = median(all.map((g) => g.handled));
    row.laid = median(all.map((g) => g.laid));
    const blocks = await page.evaluate(() => window.harness.editor.root.children.length);
    console.log(
      `${label.padEnd(36)} ${String(blocks).padStart(5)} blocks   all keys ${ms(row.command).padStart(6)} ${ms(row.handled).padStart(6)} ${ms(row.laid).padStart(6)}   ${cells.join("   ")}`,
    );
    return row;
  } finally {
    await close();
  }
}

async function once(label, html, run) {
  const { page, close } = await open(html);
  try {
    const result = await run(page);
    console.log(`${label.padEnd(34)} ${String(result.blocks).padStart(5)} blocks   ${ms(result.ms).padStart(9)} ms`);
    return result;
  } catch (error) {
    console.log(`${label.padEnd(34)} failed: ${String(error).split("\n")[0]}`);
    return null;
  } finally {
    await close();
  }
}

async function profiled(html) {
  const { page, close } = await open(html);
  try {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
    await cdp.send("Profiler.start");
    if (process.argv.includes("--paste")) {
      const text = Array.from({ length: 2000 }, (_, i) => `Line ${i} ` + "x".repeat(32)).join("\n");
      await cdp.send("Performance.enable");
      const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
      const before = await metrics();
      console.log(await page.evaluate((s) => window.bench.paste(s), text));
      const after = await metrics();
      for (const k of ["RecalcStyleCount", "RecalcStyleDuration", "LayoutCount", "LayoutDuration", "ScriptDuration"]) console.log(k, after[k] - before[k]);
    } else {
      const keys = process.argv.includes("--mixed") ? Array(12).fill("Backspace") : [..."abcdefghij", "Backspace", "Backspace", "Enter"];
      for (const key of keys) await press(page, key);
    }
    const { profile: p } = await cdp.send("Profiler.stop");
    console.log(await page.evaluate(() => window.bench.repairs()));
    if (process.argv.includes("--inclusive")) {
      for (const [name, us] of inclusiveTimes(p).slice(0, 40)) console.log(`${(us / 1000).toFixed(1).padStart(8)} ms  ${name}`);
      return;
    }
    const byId = new Map(p.nodes.map((n) => [n.id, n]));
    const self = new Map();
    for (const [id, us] of sampledTimes(p)) {
      const name = frameName(byId.get(id));
      self.set(name, (self.get(name) ?? 0) + us);
    }
    const total = [...self.values()].reduce((a, b) => a + b, 0);
    for (const [name, us] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
      console.log(`${((100 * us) / total).toFixed(1).padStart(5)} %  ${(us / 1000).toFixed(1).padStart(8)} ms  ${name}`);
    }
  } finally {
    await close();
  }
}

try {
  if (profile) {
    await profiled(process.argv.includes("--mixed") ? mixed(1000) : paragraphs(process.argv.includes("--paste") ? 1 : 5000));
    process.exit(0);
  }
  console.log("Medians in ms from keydown: until the command is done, until the view has drawn, until the layout is done.");
  if (process.env.BENCH_METRICS) {
    for (const [label, html] of [["1 paragraph", paragraphs(1)], ["5,000 paragraphs", paragraphs(5000)]]) {
      const { page, close } = await open(html);
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Performance.enable");
      await press(page, "x");
      await press(page, "Backspace");
      for (const key of process.env.BENCH_METRICS.split(",")) {
        const before = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
        for (let i = 0; i < 10; i++) await press(page, key);
        const after = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
        const d = (k) => ((after[k] - before[k]) / 10);
        console.log(`${label} ${key}: style ${(1000 * d("RecalcStyleDuration")).toFixed(1)} ms (${d("RecalcStyleCount")}), layout ${(1000 * d("LayoutDuration")).toFixed(1)} ms (${d("LayoutCount")}), script ${(1000 * d("ScriptDuration")).toFixed(1)} ms, task ${(1000 * d("TaskDuration")).toFixed(1)} ms per key`);
      }
      await close();
    }
    process.exit(0);
  }
  if (process.env.BENCH_ONLY_LONG) {
    await typing("typing, 1 paragraph", paragraphs(1));
    await typing("typing, 5,000 paragraphs", paragraphs(5000));
    await typing("typing, 1,000 mixed blocks (middle)", mixed(1000));
    process.exit(0);
  }
  if (!process.env.BENCH_ONLY_PASTE) {
    const one = await typing("typing, 1 paragraph", paragraphs(1));
    await typing("typing, 1,000 paragraphs", paragraphs(1000));
    const long = await typing("typing, 5,000 paragraphs", paragraphs(5000));
    await typing("typing, 1,000 mixed blocks (middle)", mixed(1000));
    const ratio = (k) => (long[k] / one[k]).toFixed(2);
    console.log(`5,000 paragraphs over 1: command ${ratio("command")}×, drawn ${ratio("handled")}×, laid out ${ratio("laid")}×`);
  }
  for (const n of (process.env.BENCH_OPEN ?? "5000").split(",").map(Number)) {
    const openings = [];
    for (let i = 0; i < (quick ? 1 : 3); i++) {
      const r = await once(`open a ${n.toLocaleString("en")}-paragraph .tarvel`, paragraphs(1), (page) =>
        page.evaluate((h) => window.bench.open(h), paragraphs(n, false)),
      );
      if (r) openings.push(r.ms);
    }
    if (openings.length > 1) console.log(`open median ${ms(median(openings))} ms`);
  }
  const lines = (n, width) => Array.from({ length: n }, (_, i) => `Line ${i} ` + "x".repeat(Math.max(0, width - 8))).join("\n");
  await once("paste 500 lines", paragraphs(1), (page) => page.evaluate((s) => window.bench.paste(s), lines(500, 40)));
  await once("paste 2,000 lines", paragraphs(1), (page) => page.evaluate((s) => window.bench.paste(s), lines(2000, 40)));
  const item = `<w-item-list><w-item>${EDGE}ab‸cd${EDGE}</w-item></w-item-list>`;
  await once("paste 2,000 lines into a list item", item, (page) => page.evaluate((s) => window.bench.paste(s), lines(2000, 40)));
  const big = lines(40000, 65);
  await once(`paste ${(big.length / 1e6).toFixed(1)} MB`, paragraphs(1), (page) =>
    page.evaluate((s) => window.bench.paste(s), big),
  );
} finally {
  await browser.close();
  await close();
}
