// The page's colours are Tailwind's default palette, used through its class names
// ("bg-blue-500/10" is blue 500 at 10 %). Here: which hue stands for which action.

export type ActionHue = "red" | "green" | "yellow" | "blue" | "purple" | "orange" | "gray";

const ACTION_HUES: Readonly<Record<string, ActionHue>> = {
  射门: "red",
  进球: "green",
  犯规: "yellow",
  传球: "blue",
  扣篮: "purple",
  三分: "orange",
};

/** The hue that marks an action on chips and in the preview; every other action is gray. */
export function actionHue(action: string): ActionHue {
  return Object.hasOwn(ACTION_HUES, action) ? ACTION_HUES[action]! : "gray";
}
