// One subscription per page load to the host's drag-and-drop events, handed to every listener
// registered at the moment an event arrives.
import { listen } from "../host";

export const DRAG_EVENTS = ["drag-enter", "drag-over", "drag-drop", "drag-leave"] as const;
export type DragEventName = (typeof DRAG_EVENTS)[number];
export type DragListener = (event: DragEventName, payload: unknown) => void;
export type ListenFn = (event: string, handler: (payload: unknown) => void) => Promise<number>;

export interface DragDropBridge {
  /** Subscribes on the first call only; later calls return the same promise. */
  install(): Promise<void>;
  /** Registers a listener; the returned function removes it. */
  addListener(listener: DragListener): () => void;
}

export function createDragDropBridge(listenTo: ListenFn): DragDropBridge {
  const listeners = new Set<DragListener>();
  let subscribed: Promise<void> | null = null;
  const dispatch = (event: DragEventName, payload: unknown) => {
    for (const listener of [...listeners]) listener(event, payload);
  };
  return {
    install() {
      subscribed ??= Promise.all(DRAG_EVENTS.map((event) => listenTo(event, (payload) => dispatch(event, payload)))).then(
        () => undefined,
        // Without the host's events the panels' dialogs still work; only note it.
        (failure: unknown) => console.error("拖放事件订阅失败:", failure),
      );
      return subscribed;
    },
    addListener(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

/** The page's bridge, over the program's event listening. */
export const dragDropBridge = createDragDropBridge(listen);
export const installDragDropBridge = (): Promise<void> => dragDropBridge.install();
