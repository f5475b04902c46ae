import { useEffect, useRef } from "react";

/**
 * A ref for a block that may appear out of sight (the page may be scrolled elsewhere): each
 * time `shownFor` becomes something other than null or false, the block is scrolled into view,
 * as little as needed.
 */
export function useBringIntoView<T extends HTMLElement>(shownFor: unknown) {
  const block = useRef<T>(null);
  useEffect(() => {
    if (shownFor !== null && shownFor !== false) block.current?.scrollIntoView({ block: "nearest" });
  }, [shownFor]);
  return block;
}
