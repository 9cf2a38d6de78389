import { readFileSync } from "node:fs";
import { defineConfig, type Plugin } from "vitest/config";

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

export default defineConfig({
  plugins: [sampleMedia],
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
