import { defineConfig } from "vitest/config";

export default defineConfig({
  define: { __TARVEL_PDF_WORKER__: JSON.stringify("pdf.worker.min-Test_0-9.mjs") },
  test: {
    environment: "happy-dom",
    include: ["tests/word/**/*.test.ts"],
    watch: false,
    // A conversion by LibreOffice starts a whole office suite.
    testTimeout: 180000,
  },
});
