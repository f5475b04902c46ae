import { useEffect, useState } from "react";
import { dragDropBridge } from "./dragDropBridge";
import { createDropListener, type DropHighlight } from "./dropIntake";

/** Subscribes the page to drops (once per load) and gives the panels' current highlight. */
export function useDropIntake(): DropHighlight {
  const [highlight, setHighlight] = useState<DropHighlight>("none");
  useEffect(() => {
    void dragDropBridge.install();
    return dragDropBridge.addListener(createDropListener(setHighlight));
  }, []);
  return highlight;
}
