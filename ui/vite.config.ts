import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // The program serves the page at its origin's root, and index.html also at any other path it does not
  // know: the page names its files by their root paths, which resolve the same from everywhere.
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Every image stays a file of its own so the asset table holds it by name.
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
  },
});
