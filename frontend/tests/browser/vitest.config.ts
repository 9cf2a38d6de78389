import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/browser/**/*.test.ts"],
    watch: false,
    // One browser per file; files run one after another to keep the machine calm.
    fileParallelism: false,
    testTimeout: 30000,
    hookTimeout: 60000,
    // A loaded machine may take more than a second to settle what a poll waits for.
    expect: { poll: { timeout: 10000 } },
  },
});
