#!/usr/bin/env node
// What opening a Word file costs, in the system's Chromium: generated documents
// of 1,000 to 16,000 table rows (merged, spanning and short ones among them) and
// as many paragraphs, opened step by step (unzip, read, build, load with repair,
// layout), and a large file of 2,304 rows of six cells opened here and by
// mammoth in Node on the same machine.
// Prints the time per row of each size (flat within 30 % when import is linear)
// and the large file's ratio to mammoth (at most 2).
//   node bench/frontend/wordImport.mjs [--rounds N] [--sizes 1000,2000,...]
// Needs the front end's npm packages.
//
// Recorded on the shared 15-core machine under load, best of 3:
//   rows+paragraphs   1,000  2,000  4,000  8,000  16,000
//   µs per row        1,876  1,910  1,861  1,666   1,824   largest / smallest 1.15
//   2,304 rich rows (document.xml 13.3 MB): 8,807 ms, mammoth 8,643 ms, ratio 1.02
// Before import was made linear, the ragged table took 4.8 / 14.4 / 50.0 s
// for 1,000 / 2,000 / 4,000 rows, and the large file 36 times mammoth's time.
import { writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, servePage } from "../lib/benchPage.mjs";
import { packageOf } from "./wordPackages.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "../../frontend/package.json"));
const mammoth = require("mammoth");

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const rounds = Number(option("--rounds", "3"));
// --profile FILE writes the CPU profile of the last page opened (for the DevTools).
const profile = option("--profile", "");
const sizes = option("--sizes", "1000,2000,4000,8000,16000").split(",").map(Number);

const { url, close } = await servePage(path.join(here, "wordImportPage.ts"));
const browser = await launchChromium();

// Opened first in every page, so that the measured file meets compiled code.
const WARM = Buffer.from(packageOf(300, 300, 3, 2, true).bytes).toString("base64");

/** The fastest of the rounds' step times for one package, each round in a fresh page. */
async function opened(bytes) {
  const base64 = Buffer.from(bytes).toString("base64");
  let best;
  for (let r = 0; r < rounds; r++) {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    page.on("pageerror", (error) => console.error(String(error)));
    await page.goto(url);
    await page.waitForFunction(() => window.bench !== undefined);
    const cdp = profile ? await page.context().newCDPSession(page) : null;
    if (cdp) await cdp.send("Profiler.enable").then(() => cdp.send("Profiler.start"));
    await page.evaluate((b) => window.bench.open(b), WARM);
    const steps = await page.evaluate((b) => window.bench.open(b), base64);
    if (cdp) await writeFile(profile, JSON.stringify((await cdp.send("Profiler.stop")).profile));
    await page.close();
    if (!best || steps.total < best.total) best = steps;
  }
  return best;
}

async function mammothTime(bytes) {
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    const t0 = performance.now();
    await mammoth.convertToHtml({ buffer: Buffer.from(bytes) });
    best = Math.min(best, performance.now() - t0);
  }
  return best;
}

const f = (ms) => ms.toFixed(0).padStart(7);
try {
  console.log(`rows+paragraphs  unzip    read   build    load  layout   total  µs/row  (best of ${rounds})`);
  const perRow = [];
  for (const n of sizes) {
    const { bytes } = packageOf(n, n, 3, 2, true);
    const s = await opened(bytes);
    perRow.push((s.total * 1000) / n);
    console.log(`${String(n).padStart(15)} ${f(s.unzip)} ${f(s.read)} ${f(s.build)} ${f(s.load)} ${f(s.layout)} ${f(s.total)} ${f(perRow.at(-1))}`);
  }
  const spread = Math.max(...perRow) / Math.min(...perRow);
  console.log(`time per row: largest / smallest = ${spread.toFixed(2)} (at most 1.30)`);
  const large = packageOf(2304, 200, 6, 2);
  const ours = await opened(large.bytes);
  const theirs = await mammothTime(large.bytes);
  console.log(
    `2,304 rich rows (document.xml ${(large.xml / 1e6).toFixed(1)} MB, file ${(large.bytes.length / 1e6).toFixed(1)} MB): ` +
      `Tarvel ${ours.total.toFixed(0)} ms (read ${ours.read.toFixed(0)}, build ${ours.build.toFixed(0)}, load ${ours.load.toFixed(0)}, layout ${ours.layout.toFixed(0)}), ` +
      `mammoth ${theirs.toFixed(0)} ms: ratio ${(ours.total / theirs).toFixed(2)} (at most 2.00)`,
  );
} finally {
  await browser.close();
  await close();
}
