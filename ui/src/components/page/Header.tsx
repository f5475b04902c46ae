import { useAppStore } from "../../store";

export function Header() {
  const ffmpegReady = useAppStore((s) => s.ffmpegReady);
  const ffmpegVersion = useAppStore((s) => s.ffmpegVersion);
  return (
    <header className="text-center">
      <h1 className="text-2xl font-semibold tracking-tight">Tessaline Studio</h1>
      <p className="mt-1 text-xs text-gray-600">
        视频打点剪辑工具
        {ffmpegReady && (
          <span className="ml-2 text-green-600" title={ffmpegVersion ?? ""} data-testid="ffmpeg-badge">
            · FFmpeg ✓
          </span>
        )}
      </p>
    </header>
  );
}
