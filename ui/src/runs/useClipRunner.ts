// The start button's view of the run controller.
import { useCallback } from "react";
import { useStore } from "zustand";
import { useAppStore } from "../store";
import { canStartWith, startClippingIn, startGuardOf } from "./runController";

export interface ClipRunner {
  canStart: boolean;
  /** Settles when the run, or the refusal to run, is over; never fails. */
  startClipping: () => Promise<void>;
}

export function useClipRunner(): ClipRunner {
  const ready = useAppStore(canStartWith);
  const pending = useStore(startGuardOf(useAppStore), (guard) => guard.pending);
  const startClipping = useCallback(() => startClippingIn(useAppStore), []);
  return { canStart: ready && !pending, startClipping };
}
