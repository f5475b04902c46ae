// A file dropped outside the host's own handling must never make the web view open it in
// place of the page: cancel the browser's default for dragover and drop everywhere.
export function installPageDropGuard(target: Pick<Window, "addEventListener" | "removeEventListener"> = window): () => void {
  const cancel = (event: Event) => event.preventDefault();
  target.addEventListener("dragover", cancel);
  target.addEventListener("drop", cancel);
  return () => {
    target.removeEventListener("dragover", cancel);
    target.removeEventListener("drop", cancel);
  };
}
