import { CompletionPanel } from "./components/page/CompletionPanel";
import { ErrorBanner } from "./components/page/ErrorBanner";
import { useFfmpegCheckOnce } from "./components/page/ffmpegCheck";
import { Header } from "./components/page/Header";
import { useRestartNoticeOnce } from "./components/page/restartNotice";
import { OutputModeSelector } from "./components/page/OutputModeSelector";
import { ProgressPanel } from "./components/page/ProgressPanel";
import { StartButton } from "./components/page/StartButton";
import { DropZone } from "./components/intake/DropZone";
import { MarkerPanel } from "./components/intake/MarkerPanel";
import { VideoPanel } from "./components/intake/VideoPanel";
import { ClipPreview } from "./components/preview/ClipPreview";
import { MultiAngleWarnings } from "./components/preview/MultiAngleWarnings";
import { useDropIntake } from "./intake";
import { useClipRunner } from "./runs";
import { selectRunning, useAppStore } from "./store";

/** Root view: the whole page in one centred column. */
export function App() {
  useRestartNoticeOnce();
  useFfmpegCheckOnce();
  const highlight = useDropIntake();
  const { canStart, startClipping } = useClipRunner();
  const status = useAppStore((s) => s.status);
  const running = selectRunning({ status });

  return (
    <main className="mx-auto flex max-w-[800px] flex-col gap-6 px-6 py-8">
      <Header />
      <ErrorBanner />
      <div className="grid grid-cols-2 items-start gap-4">
        <DropZone label="视频" disabled={running} highlighted={highlight === "video"}>
          <VideoPanel />
        </DropZone>
        <DropZone label="打点文件" disabled={running} highlighted={highlight === "marker"}>
          <MarkerPanel />
        </DropZone>
      </div>
      <ClipPreview />
      <MultiAngleWarnings />
      <OutputModeSelector />
      {status !== "completed" && !running && <StartButton canStart={canStart} onStart={() => void startClipping()} />}
      {running && <ProgressPanel />}
      <CompletionPanel />
    </main>
  );
}
