import logoUrl from "./assets/logo.svg";

/** Root view; the panels, preview and run controls are drawn inside it. */
export function App() {
  return (
    <main className="mx-auto flex max-w-[800px] flex-col gap-6 px-6 py-8">
      <header className="flex flex-col items-center gap-1">
        <img src={logoUrl} alt="" className="h-10 w-10" />
        <h1 className="text-2xl font-semibold tracking-tight">Tessaline Studio</h1>
        <p className="text-xs text-gray-600">视频打点剪辑工具</p>
      </header>
    </main>
  );
}
