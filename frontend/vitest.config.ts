import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vitest/config";
import { TEMPLATE_FILES_MODULE, templateFilesSource } from "./scripts/templateFiles.mjs";

// What the page's build does with sample media: texts come in as their text and
// pictures as data addresses (fonts and licence texts stay addresses of files).
const sampleMedia: Plugin = {
  name: "sample-media",
  enforce: "pre",
  load(id) {
    const file = id.split("?")[0];
    if (/\.(svg|bib)$/.test(file)) return `export default ${JSON.stringify(readFileSync(file, "utf8"))};`;
    if (file.endsWith(".jpg")) {
      return `export default ${JSON.stringify("data:image/jpeg;base64," + readFileSync(file).toString("base64"))};`;
    }
    return null;
  },
};

// The list of the template folders' files that the page's build makes.
const templateFiles: Plugin = {
  name: "template-files",
  resolveId: (id) => (id === TEMPLATE_FILES_MODULE ? "\0" + TEMPLATE_FILES_MODULE : null),
  load: (id) => (id === "\0" + TEMPLATE_FILES_MODULE ? templateFilesSource(path.dirname(fileURLToPath(import.meta.url))) : null),
};

export default defineConfig({
  plugins: [sampleMedia, templateFiles],
  assetsInclude: ["**/*.txt"],
  // The worker's name the build gives the page.
  define: { __TARVEL_PDF_WORKER__: JSON.stringify("pdf.worker.min-Test_0-9.mjs") },
  test: {
    environment: "happy-dom",
    include: ["tests/unit/**/*.test.ts"],
    watch: false,
    // CI may have two cores shared with the native build: loading a whole
    // template can take longer than the default five seconds there.
    testTimeout: 30000,
  },
});
