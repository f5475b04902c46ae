import { useAppStore } from "../../store";
import { groupWarnings } from "./warningGroups";

export function MultiAngleWarnings() {
  const plan = useAppStore((s) => s.multiAnglePlan);
  const videos = useAppStore((s) => s.videos);
  if (plan === null || plan.warnings.length === 0) return null;
  const groups = groupWarnings(plan.warnings, videos);
  return (
    <section className="space-y-3 rounded-lg border border-amber-500/20 bg-amber-500/10 p-4 text-xs" data-testid="warnings">
      <h2 className="text-sm font-medium text-amber-300">多视角剪辑提示</h2>
      {groups.map((group) => (
        <div key={group.kind} data-kind={group.kind}>
          <h3 className="mb-1 text-amber-200/90">{group.title}</h3>
          <ul className="list-inside list-disc space-y-0.5 wrap-break-word text-amber-100/70">
            {group.lines.map((line, index) => (
              <li key={index}>{line}</li>
            ))}
          </ul>
        </div>
      ))}
    </section>
  );
}
