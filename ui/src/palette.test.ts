import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";

// The page draws with Tailwind's class names; its default theme must still hold our colours,
// the tones the page relies on.
const PALETTE = {
  gray: {
    100: "oklch(96.7% 0.003 264.542)",
    200: "oklch(92.8% 0.006 264.531)",
    300: "oklch(87.2% 0.01 258.338)",
    400: "oklch(70.7% 0.022 261.325)",
    500: "oklch(55.1% 0.027 264.364)",
    600: "oklch(44.6% 0.03 256.802)",
    700: "oklch(37.3% 0.034 259.733)",
    800: "oklch(27.8% 0.033 256.848)",
    900: "oklch(21% 0.034 264.665)",
    950: "oklch(13% 0.028 261.692)",
  },
  red: { 300: "oklch(80.8% 0.114 19.571)", 400: "oklch(70.4% 0.191 22.216)", 500: "oklch(63.7% 0.237 25.331)" },
  orange: { 300: "oklch(83.7% 0.128 66.29)", 400: "oklch(75% 0.183 55.934)", 500: "oklch(70.5% 0.213 47.604)" },
  amber: {
    100: "oklch(96.2% 0.059 95.617)",
    200: "oklch(92.4% 0.12 95.746)",
    300: "oklch(87.9% 0.169 91.605)",
    500: "oklch(76.9% 0.188 70.08)",
  },
  yellow: { 300: "oklch(90.5% 0.182 98.111)", 400: "oklch(85.2% 0.199 91.936)", 500: "oklch(79.5% 0.184 86.047)" },
  green: {
    300: "oklch(87.1% 0.15 154.449)",
    400: "oklch(79.2% 0.209 151.711)",
    500: "oklch(72.3% 0.219 149.579)",
    600: "oklch(62.7% 0.194 149.214)",
  },
  cyan: { 300: "oklch(86.5% 0.127 207.078)", 500: "oklch(71.5% 0.143 215.221)" },
  blue: {
    300: "oklch(80.9% 0.105 251.813)",
    400: "oklch(70.7% 0.165 254.624)",
    500: "oklch(62.3% 0.214 259.815)",
    600: "oklch(54.6% 0.245 262.881)",
  },
  violet: {
    200: "oklch(89.4% 0.057 293.283)",
    300: "oklch(81.1% 0.111 293.571)",
    400: "oklch(70.2% 0.183 293.541)",
    500: "oklch(60.6% 0.25 292.717)",
    600: "oklch(54.1% 0.281 293.009)",
  },
  purple: { 300: "oklch(82.7% 0.119 306.383)", 400: "oklch(71.4% 0.203 305.504)", 500: "oklch(62.7% 0.265 303.9)" },
  white: "#fff",
} as const;

function tailwindThemeColours(): Map<string, string> {
  const themePath = createRequire(import.meta.url).resolve("tailwindcss/theme.css");
  const colours = new Map<string, string>();
  for (const match of readFileSync(themePath, "utf8").matchAll(/--color-([a-z]+(?:-\d+)?):\s*([^;]+);/g)) {
    colours.set(match[1]!, match[2]!.trim());
  }
  return colours;
}

describe("palette", () => {
  it("matches Tailwind's default theme for every tone the page uses", () => {
    const theme = tailwindThemeColours();
    for (const [hue, tones] of Object.entries(PALETTE)) {
      if (typeof tones === "string") {
        expect(theme.get(hue), hue).toBe(tones);
        continue;
      }
      for (const [tone, value] of Object.entries(tones)) expect(theme.get(`${hue}-${tone}`), `${hue} ${tone}`).toBe(value);
    }
  });
});
