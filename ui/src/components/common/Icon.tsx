import type { ReactNode } from "react";
import { classes } from "./classes";

/** An emoji icon, drawn from the colour emoji faces. */
export function Icon({ className, children }: { className?: string; children: ReactNode }) {
  return <span className={classes("font-emoji", className)}>{children}</span>;
}
