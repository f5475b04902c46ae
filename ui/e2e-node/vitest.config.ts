// The page's modules against the real commands and real FFmpeg, through tessaline-invoke.
// Run from ui/: npx vitest run --config e2e-node/vitest.config.ts
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

export default defineConfig({
  root: fileURLToPath(new URL("..", import.meta.url)),
  test: {
    environment: "node",
    include: ["e2e-node/**/*.test.ts"],
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // One runner process and one temporary folder for the whole file.
    fileParallelism: false,
  },
});
