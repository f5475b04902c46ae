// Lint rules for the page, with the import boundaries between its folders.
//
// Layers, lowest first; a module imports only from its own layer and the ones below:
//   pure    records.ts, readOnlyList.ts, failureText.ts, palette.ts, text/, markers/, planning/ (no I/O, no state)
//   host    host/ (the bridge to the program and its typed commands)
//   store   store/ (the page's state)
//   flows   intake/, runs/ (read files, call commands, write the store; not each other)
//   view    components/, App.tsx, main.tsx
// testing/ holds test helpers: tests may import them, the page itself never.
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import tseslint from "typescript-eslint";

/** An import source that reaches one of `folders` (the page imports only by relative path). */
function reaching([folders, message]) {
  return { regex: `(^|/)(${folders.join("|")})(/|$)`, message };
}

const TESTS = ["**/*.test.ts", "**/*.test.tsx"];
const TEST_HELPERS = ["src/testing/**", "src/**/testing/**"];
const TESTING = [["testing"], "test helpers are for tests only"];

/**
 * The imports forbidden to the modules in `files`. ESLint keeps only the last setting of a rule
 * for a file, so each layer gets exactly one setting for its sources and one for its tests.
 */
function layer(files, forbidden, { forbiddenInTests = forbidden } = {}) {
  const restrict = (rules) => ({ "no-restricted-imports": ["error", { patterns: rules.map(reaching) }] });
  const folders = files.filter((glob) => glob.endsWith("/**"));
  const sources = { files, ignores: [...TESTS, ...TEST_HELPERS], rules: restrict([...forbidden, TESTING]) };
  if (folders.length === 0) return [sources];
  return [sources, { files: folders.map((glob) => `${glob}/*.test.{ts,tsx}`), rules: restrict(forbiddenInTests) }];
}

const PURE = [
  "src/records.ts",
  "src/readOnlyList.ts",
  "src/failureText.ts",
  "src/palette.ts",
  "src/text/**",
  "src/markers/**",
  "src/planning/**",
];
const ABOVE_PURE = [["host", "store", "intake", "runs", "components", "App"], "pure modules import no state, no host and no view"];
const ABOVE_HOST = [["store", "intake", "runs", "components", "App"], "the host bridge knows nothing of the page's state or view"];
const ABOVE_STORE = [["host", "intake", "runs", "components", "App"], "the store calls no commands and knows no view"];
const VIEW = [["components", "App"], "flows do not reach into the view"];
const SEPARATE_FLOWS = "intake and runs are separate flows";

export default defineConfig(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  { rules: { "@typescript-eslint/no-unused-vars": ["error", { varsIgnorePattern: "^_", argsIgnorePattern: "^_" }] } },
  ...layer(["src/**"], []),
  ...layer(["src/App.tsx", "src/main.tsx", "src/components/**"], []),
  ...layer(["src/intake/**"], [VIEW, [["runs"], SEPARATE_FLOWS]]),
  // A run test may load a marker file the way the user does.
  ...layer(["src/runs/**"], [VIEW, [["intake"], SEPARATE_FLOWS]], { forbiddenInTests: [VIEW] }),
  ...layer(["src/store/**"], [ABOVE_STORE]),
  ...layer(["src/host/**"], [ABOVE_HOST]),
  ...layer(PURE, [ABOVE_PURE]),
);
