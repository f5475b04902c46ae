import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import { actionHue, PALETTE } from "./palette";

// The page draws with Tailwind's class names; its default theme must still hold our colours.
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

  it.each([
    ["射门", "red"],
    ["进球", "green"],
    ["犯规", "yellow"],
    ["传球", "blue"],
    ["扣篮", "purple"],
    ["三分", "orange"],
    ["default", "gray"],
    ["toString", "gray"],
  ])("%s is drawn in %s", (action, hue) => {
    expect(actionHue(action)).toBe(hue);
  });
});
