// Serves the built test page from a temporary folder and drives it in the
// system's Chromium: headless, a fresh profile, no background networking.
import { build } from "esbuild";
import { execFileSync } from "node:child_process";
import { createServer, type Server } from "node:http";
import { copyFile, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Page } from "playwright-core";
import { rawText } from "../../scripts/rawText.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const CHROMIUM = process.env.TARVEL_CHROMIUM ?? "/usr/bin/chromium";

export interface TestBrowser {
  /** A page showing the document; with `clock`, its timers and frames run only when the test says. */
  open(setup: { html: string; mac?: boolean; css?: string; settings?: boolean; outline?: boolean; preview?: boolean }, options?: { clock?: boolean }): Promise<Page>;
  close(): Promise<void>;
}

// The PDF library's worker beside the test page's script, as the build puts it beside the main script.
const TEST_WORKER = "pdf.worker.min-00000000.mjs";

const CLOCK_START = Date.UTC(2026, 0, 1);

const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
};

export function serve(folder: string): Promise<{ server: Server; url: string }> {
  const server = createServer((request, response) => {
    const name = new URL(request.url ?? "/", "http://localhost").pathname;
    if (name === "/favicon.ico") {
      response.writeHead(204).end();
      return;
    }
    const file = path.join(folder, name === "/" ? "index.html" : path.normalize(name).replace(/^([/\\])+/, ""));
    if (!file.startsWith(folder + path.sep)) {
      response.writeHead(404).end();
      return;
    }
    readFile(file).then(
      (bytes) => response.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" }).end(bytes),
      () => response.writeHead(404).end(),
    );
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      resolve({ server, url: `http://127.0.0.1:${port}/` });
    }),
  );
}

const LAUNCH = {
  executablePath: CHROMIUM,
  headless: true,
  args: ["--no-sandbox", "--disable-background-networking", "--disable-component-update", "--no-first-run"],
};

/** The page as the application ships it, built into a temporary folder and served from there. */
export interface TestApp {
  url: string;
  folder: string;
  /** A fresh page at the address with that query; `prepare` runs before the page loads (init scripts and the like). */
  open(prepare?: (page: Page) => Promise<void>, query?: string, screen?: { deviceScaleFactor?: number }): Promise<Page>;
  close(): Promise<void>;
}

export async function startApp(): Promise<TestApp> {
  const folder = await mkdtemp(path.join(tmpdir(), "tarvel-app-"));
  const frontend = path.resolve(here, "../..");
  execFileSync(process.execPath, [path.join(frontend, "scripts/build.mjs"), folder], { cwd: frontend, stdio: "inherit" });
  const { server, url } = await serve(folder);
  const browser = await chromium.launch(LAUNCH);
  return {
    url,
    folder,
    async open(prepare, query = "", screen = {}) {
      const context = await browser.newContext({ viewport: { width: 1000, height: 700 }, ...screen });
      const page = await context.newPage();
      // The browser may close first, at the end of a file: nothing is left to close then.
      page.on("close", () => void context.close().catch(() => undefined));
      page.on("pageerror", (error) => console.error(error));
      await prepare?.(page);
      await page.goto(url + query);
      return page;
    },
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
      await rm(folder, { recursive: true, force: true });
    },
  };
}

export async function startBrowser(): Promise<TestBrowser> {
  const folder = await mkdtemp(path.join(tmpdir(), "tarvel-browser-"));
  await build({
    absWorkingDir: path.resolve(here, "../.."),
    entryPoints: { harness: path.join(here, "harness.ts") },
    bundle: true,
    format: "esm",
    target: "es2022",
    outdir: folder,
    // As the page's build: fonts and licences as files, sample texts and pictures inline.
    loader: { ".otf": "file", ".ttf": "file", ".txt": "file", ".svg": "text", ".bib": "text", ".jpg": "dataurl", ".png": "file" },
    plugins: [rawText],
    logLevel: "warning",
    define: { __TARVEL_BUILD__: JSON.stringify("0000000"), __TARVEL_PDF_WORKER__: JSON.stringify(TEST_WORKER) },
  });
  await copyFile(createRequire(import.meta.url).resolve("pdfjs-dist/build/pdf.worker.min.mjs"), path.join(folder, TEST_WORKER));
  await writeFile(
    path.join(folder, "index.html"),
    '<!doctype html><html lang="en"><head><meta charset="utf-8"><script type="module" src="/harness.js"></script></head><body></body></html>\n',
  );
  const { server, url } = await serve(folder);
  // Each launch starts from its own fresh profile folder.
  const browser = await chromium.launch(LAUNCH);
  return {
    async open(setup, options = {}) {
      // A context of its own: a fake clock holds for a whole context.
      const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
      const page = await context.newPage();
      // The browser may close first, at the end of a file: nothing is left to close then.
      page.on("close", () => void context.close().catch(() => undefined));
      if (options.clock) await page.clock.install({ time: CLOCK_START });
      page.on("pageerror", (error) => console.error(error));
      page.on("console", (message) => {
        if (message.type() === "error") console.error(message.text());
      });
      await page.goto(url);
      await page.waitForFunction(() => window.harness !== undefined);
      await page.evaluate((s) => window.harness.setup(s), setup);
      if (options.clock) await page.clock.pauseAt(CLOCK_START + 3_600_000);
      return page;
    },
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
      await rm(folder, { recursive: true, force: true });
    },
  };
}
