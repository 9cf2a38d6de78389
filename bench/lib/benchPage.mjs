// The front end's benchmark pages: a page entry bundled as the page's own build
// bundles it, served from a temporary folder, and the system's Chromium to drive it.
// Needs the front end's npm packages.
import { createServer } from "node:http";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const frontend = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../frontend");
const require = createRequire(path.join(frontend, "package.json"));
const { build } = require("esbuild");
const { chromium } = require("playwright-core");

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css" };

/**
 * Bundles `entry` (its stylesheet linked when `stylesheet`) into a temporary folder and
 * serves it on a free local port. `close` stops the server and removes the folder.
 */
export async function servePage(entry, { stylesheet = false } = {}) {
  const folder = await mkdtemp(path.join(tmpdir(), "tarvel-bench-"));
  await build({
    absWorkingDir: frontend,
    entryPoints: { page: entry },
    bundle: true,
    format: "esm",
    target: "es2022",
    outdir: folder,
    // As the page's build: fonts and licences as files, sample texts and pictures inline.
    loader: { ".otf": "file", ".ttf": "file", ".txt": "file", ".svg": "text", ".bib": "text", ".jpg": "dataurl" },
    logLevel: "warning",
    define: { __TARVEL_BUILD__: JSON.stringify("0000000"), __TARVEL_PDF_WORKER__: JSON.stringify("pdf.worker.min-00000000.mjs") },
  });
  const link = stylesheet ? '<link rel="stylesheet" href="/page.css">' : "";
  await writeFile(
    path.join(folder, "index.html"),
    `<!doctype html><html lang="en"><head><meta charset="utf-8">${link}<script type="module" src="/page.js"></script></head><body></body></html>\n`,
  );
  const { url, close } = await serveFolder(folder);
  return {
    url,
    async close() {
      await close();
      await rm(folder, { recursive: true, force: true });
    },
  };
}

/** Serves the files of a folder (its subfolders included) on a free local port. */
export async function serveFolder(folder) {
  const server = createServer((request, response) => {
    const name = path.normalize(new URL(request.url ?? "/", "http://localhost").pathname).replace(/^[/\\]+/, "");
    const file = path.join(folder, name === "" ? "index.html" : name);
    if (!file.startsWith(folder + path.sep)) return void response.writeHead(404).end();
    readFile(file).then(
      (bytes) => response.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" }).end(bytes),
      () => response.writeHead(404).end(),
    );
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/** The system's headless Chromium (TARVEL_CHROMIUM names another). */
export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.TARVEL_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-background-networking", "--disable-component-update", "--no-first-run"],
  });
}
