// Bundles the page into dist/ (or the folder given as the only argument):
// hashed assets under assets/ and an index.html that loads the main script
// (the shell embeds dist/ as its asset table).
import { build } from "esbuild";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { TEMPLATE_FILES_MODULE, templateFilesSource } from "./templateFiles.mjs";
import { rawText } from "./rawText.mjs";

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const dist = path.resolve(process.argv[2] ?? path.join(root, "dist"));

// The build identifier stored in saved documents: the source's commit.
function buildId() {
  try {
    const id = execFileSync("git", ["rev-parse", "--short=7", "HEAD"], { cwd: root, encoding: "utf8" }).trim();
    return /^[0-9a-f]{7}$/.test(id) ? id : "0000000";
  } catch {
    return "0000000";
  }
}

// The PDF library's worker is already one self-contained module: it goes
// beside the main script as it is, under a name with its content's hash.
async function copyPdfWorker() {
  const source = createRequire(import.meta.url).resolve("pdfjs-dist/build/pdf.worker.min.mjs");
  const bytes = await readFile(source);
  const hash = createHash("sha256").update(bytes).digest("base64url").slice(0, 8);
  const name = `pdf.worker.min-${hash}.mjs`;
  await writeFile(path.join(dist, "assets", name), bytes);
  return name;
}

await rm(dist, { recursive: true, force: true });
await mkdir(path.join(dist, "assets"), { recursive: true });
const pdfWorker = await copyPdfWorker();

// The list of the template folders' files, for the anatomy page.
const templateFiles = {
  name: "template-files",
  setup(build) {
    build.onResolve({ filter: /^tarvel:template-files$/ }, () => ({ path: TEMPLATE_FILES_MODULE, namespace: "template-files" }));
    build.onLoad({ filter: /.*/, namespace: "template-files" }, () => ({ contents: templateFilesSource(root), loader: "js" }));
  },
};

const result = await build({
  absWorkingDir: root,
  entryPoints: { index: "src/main.ts" },
  bundle: true,
  splitting: true,
  format: "esm",
  target: "es2022",
  minify: true,
  outdir: dist,
  entryNames: "assets/[name]-[hash]",
  chunkNames: "assets/[name]-[hash]",
  assetNames: "assets/[name]-[hash]",
  // Fonts and licence texts keep their own files beside the scripts (the page
  // turns each into its absolute address); sample texts come in as text and
  // sample pictures as data addresses, each inside the chunk that needs it.
  loader: { ".otf": "file", ".ttf": "file", ".txt": "file", ".svg": "text", ".bib": "text", ".jpg": "dataurl", ".png": "file" },
  metafile: true,
  plugins: [templateFiles, rawText],
  logLevel: "warning",
  define: { __TARVEL_BUILD__: JSON.stringify(buildId()), __TARVEL_PDF_WORKER__: JSON.stringify(pdfWorker) },
});

let script = "";
let style = "";
for (const [file, out] of Object.entries(result.metafile.outputs)) {
  const rel = path.relative(dist, path.join(root, file)).split(path.sep).join("/");
  if (out.entryPoint === "src/main.ts" && rel.endsWith(".js")) script = rel;
  // The main script's style sheet is the bundle of the sheets it imports.
  if (out.entryPoint === "src/main.ts" && out.cssBundle) {
    style = path.relative(dist, path.join(root, out.cssBundle)).split(path.sep).join("/");
  }
  if (!/^assets\/[^/]+-[A-Za-z0-9_-]{8}\.[a-z0-9]+$/.test(rel)) {
    throw new Error(`unexpected asset name ${rel}`);
  }
}
if (!script) throw new Error("the build produced no main script");

const html = [
  "<!doctype html>",
  // The interface speaks English, whatever language a document is written in.
  '<html lang="en">',
  "<head>",
  '<meta charset="utf-8">',
  '<meta name="viewport" content="width=device-width, initial-scale=1">',
  "<title>Tarvel</title>",
  `<script type="module" crossorigin src="/${script}"></script>`,
  ...(style ? [`<link rel="stylesheet" crossorigin href="/${style}">`] : []),
  "</head>",
  "<body>",
  '<div id="app"></div>',
  "</body>",
  "</html>",
  "",
].join("\n");
await writeFile(path.join(dist, "index.html"), html);
