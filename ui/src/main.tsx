import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { installPageDropGuard } from "./intake";
import "./styles.css";

// Dropped files are taken in through the program's events; the web view must never open one.
installPageDropGuard();

const root = document.getElementById("root");
if (root !== null) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
