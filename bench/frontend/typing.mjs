#!/usr/bin/env node
// What the toolbar costs while typing, in the system's Chromium: 300 characters
// typed at a caret in the middle of a 2,000-block document, with the toolbar
// attached and without it. Prints the time per key of each and their ratio
// (the toolbar should cost at most 1.5 times the plain view).
//   node bench/frontend/typing.mjs [--rounds N] [--probe]
// --probe also prints the milliseconds of one toolbar state and one update.
// Needs the front end's npm packages.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, servePage } from "../lib/benchPage.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const roundsAt = process.argv.indexOf("--rounds");
const rounds = roundsAt > 0 ? Number(process.argv[roundsAt + 1]) : 2;

const EDGE = "\u200b";
const t = (s) => EDGE + s + EDGE;
const BLOCKS = 2000;
const KEYS = Number(process.env.KEYS ?? 300);

/** Blocks of the common kinds; the caret at the end of the paragraph in the middle. */
function mixed(n) {
  const blocks = [];
  for (let i = 0; blocks.length < n; i++) {
    switch (i % 8) {
      case 0:
        blocks.push(`<w-section>${t(`Section ${i}`)}</w-section>`);
        break;
      case 2:
        blocks.push(`<w-item-list><w-item>${t("one")}</w-item><w-item>${t("two")}</w-item></w-item-list>`);
        break;
      case 4:
        blocks.push(`<w-table><w-row><w-cell>${t("a")}</w-cell><w-cell>${t("b")}</w-cell></w-row></w-table>`);
        break;
      case 6:
        blocks.push(`<w-math-block><w-math-icon></w-math-icon>${t("x^2 + y^2")}</w-math-block>`);
        break;
      default:
        blocks.push(`<w-paragraph>${t(`Paragraph ${i} of the benchmark, with a few words to lay out.`)}</w-paragraph>`);
    }
  }
  const middle = blocks.findIndex((b, i) => i >= n / 2 && b.startsWith("<w-paragraph>"));
  blocks[middle] = blocks[middle].replace(`${EDGE}</w-paragraph>`, `‸${EDGE}</w-paragraph>`);
  return blocks.join("");
}

const { url, close } = await servePage(path.join(here, "page.ts"), { stylesheet: true });
const browser = await launchChromium();

/** Milliseconds per key over the typed characters (the mean of the in-page times). */
async function typing(withToolbar) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error(String(error)));
  await page.goto(url);
  await page.waitForFunction(() => window.bench !== undefined);
  await page.evaluate((h) => window.harness.setup({ html: h }), mixed(BLOCKS));
  if (withToolbar) await page.evaluate(() => window.bench.attachToolbar());
  const letters = "abcdefghijklmnopqrstuvwxyz ";
  for (let i = 0; i < 10; i++) await page.keyboard.press(letters[i % letters.length]);
  await page.evaluate(() => window.bench.take());
  const t0 = Date.now();
  for (let i = 0; i < KEYS; i++) {
    const before = await page.evaluate(() => window.bench.count());
    await page.keyboard.press(letters[i % letters.length]);
    await page.waitForFunction((n) => window.bench.count() > n, before);
  }
  const wall = Date.now() - t0;
  if (process.argv.includes("--probe")) console.log(withToolbar ? "with" : "without", await page.evaluate(() => window.bench.probe()));
  const samples = await page.evaluate(() => window.bench.take());
  await context.close();
  return { perKey: samples.reduce((a, b) => a + b, 0) / samples.length, wall };
}

try {
  const plain = [];
  const bar = [];
  for (let r = 0; r < rounds; r++) {
    plain.push(await typing(false));
    bar.push(await typing(true));
  }
  const mean = (xs, k) => xs.reduce((a, x) => a + x[k], 0) / xs.length;
  const a = mean(plain, "perKey");
  const b = mean(bar, "perKey");
  console.log(`${KEYS} keys in ${BLOCKS} blocks, ${rounds} rounds`);
  console.log(`without the toolbar  ${a.toFixed(2)} ms per key (wall ${(mean(plain, "wall") / KEYS).toFixed(1)} ms)`);
  console.log(`with the toolbar     ${b.toFixed(2)} ms per key (wall ${(mean(bar, "wall") / KEYS).toFixed(1)} ms)`);
  console.log(`ratio                ${(b / a).toFixed(2)} (at most 1.50)`);
} finally {
  await browser.close();
  await close();
}
