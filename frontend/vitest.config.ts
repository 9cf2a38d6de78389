import { defineConfig } from "vitest/config";

export default defineConfig({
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
