import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// The built page in Debian's Chromium; run after `npm run build` (the npm script does both).
export default defineConfig({
  root: fileURLToPath(new URL("..", import.meta.url)),
  test: {
    environment: "node",
    include: ["e2e-browser/**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // One browser at a time keeps the machine's load and the screenshots steady.
    fileParallelism: false,
  },
});
