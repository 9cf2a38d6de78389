// The documents of tests/documents/html as Chromium reads them: the HTML view
// of the native driver (`quorel-compile --features html --html`) served and
// loaded, and the DOM written as their `.tree` files write it. Nothing may be
// repaired but a `tbody` the parser puts into a table, no console error may
// appear, and every image must decode.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import type { Server } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser } from "playwright-core";
import { serve } from "./browser";

const here = path.dirname(fileURLToPath(import.meta.url));
const BUILD = process.env.TARVEL_BUILD_DIR ?? path.resolve(here, "../../../build");
const COMPILER = path.join(BUILD, "tools/quorel-compile");
const DOCUMENTS = path.resolve(here, "../../../tests/documents/html");
const CHROMIUM = process.env.TARVEL_CHROMIUM ?? "/usr/bin/chromium";
const names = readdirSync(DOCUMENTS)
  .filter((name) => name.endsWith(".qrl"))
  .map((name) => name.slice(0, -4));

let browser: Browser;
let server: Server;
let url = "";
let folder = "";
const ready = existsSync(COMPILER);

beforeAll(async () => {
  if (!ready) return;
  folder = await mkdtemp(path.join(tmpdir(), "tarvel-html-"));
  for (const name of names) {
    const html = execFileSync(COMPILER, ["--features", "html", "--html", path.join(DOCUMENTS, `${name}.qrl`)]);
    await writeFile(path.join(folder, `${name}.html`), html);
  }
  ({ server, url } = await serve(folder));
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--disable-background-networking", "--disable-component-update", "--no-first-run"],
  });
});
afterAll(async () => {
  await browser?.close();
  server?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

/** The DOM below the document as tree lines; `tbody` elements the source never wrote are left out. */
function domTree(keepTbody: boolean): string[] {
  const limit = 60;
  const cut = (value: string) => (value.length <= limit ? value : `${value.slice(0, limit)}…`);
  const lines: string[] = [];
  const walk = (node: Node, depth: number) => {
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === Node.TEXT_NODE) {
        lines.push(`${"  ".repeat(depth)}| ${child.textContent ?? ""}`);
      } else if (child.nodeType === Node.ELEMENT_NODE) {
        const element = child as Element;
        const tag = element.localName;
        if (tag === "tbody" && !keepTbody && element.attributes.length === 0) {
          walk(element, depth);
          continue;
        }
        const attrs = Array.from(element.attributes).map((a) => ` ${a.name}="${cut(a.value)}"`);
        lines.push(`${"  ".repeat(depth)}${tag}${attrs.join("")}`);
        walk(element, depth + 1);
      } else {
        lines.push(`${"  ".repeat(depth)}? node type ${child.nodeType}`);
      }
    }
  };
  walk(document, 0);
  return lines;
}

describe("HTML view in Chromium", () => {
  for (const name of names) {
    test.skipIf(!ready)(`${name}: the DOM is the tree the source wrote`, async () => {
      const page = await browser.newPage();
      const problems: string[] = [];
      page.on("console", (message) => {
        if (message.type() === "error") problems.push(message.text());
      });
      page.on("pageerror", (error) => problems.push(error.message));
      await page.goto(`${url}${name}.html`);
      const expected = readFileSync(path.join(DOCUMENTS, `${name}.tree`), "utf8").replace(/\n+$/, "").split("\n");
      const keepTbody = expected.some((line) => line.trim().startsWith("tbody"));
      const lines = await page.evaluate(domTree, keepTbody);
      // The doctype is the first node, then the tree.
      expect(lines[0]).toBe("? node type 10");
      expect(lines.slice(1)).toEqual(expected);
      // Embedded images decode: each has its natural width once loaded.
      await page.waitForFunction(() => Array.from(document.images).every((image) => image.complete));
      const widths = await page.evaluate(() => Array.from(document.images).map((image) => image.naturalWidth));
      expect(widths.filter((width) => width <= 0)).toEqual([]);
      expect(problems).toEqual([]);
      await page.close();
    });
  }
});
