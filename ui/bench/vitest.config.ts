import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// Benchmarks of the page's planners: run on their own with `npm run bench`; they print figures
// and assert nothing about time.
export default defineConfig({
  root: fileURLToPath(new URL("..", import.meta.url)),
  test: {
    environment: "node",
    include: ["bench/**/*.bench.ts"],
    testTimeout: 600_000,
    // Each timed run that makes many records starts after a full collection (see medianMsAfter).
    execArgv: ["--expose-gc"],
  },
});
