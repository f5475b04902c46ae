import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // The program serves the page from its own scheme; relative URLs keep it independent of the host name.
  base: "./",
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
