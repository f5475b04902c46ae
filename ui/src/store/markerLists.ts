// The choices that the selection chips offer, built once when a marker file is loaded.
import { endpointKey, type DotRecord, type EndpointOption } from "../records";

/** Distinct action names in UTF-16 code-unit order (the default string sort). */
export function buildAvailableActions(marks: readonly DotRecord[]): string[] {
  return [...new Set(marks.map((mark) => mark.action))].sort();
}

const collator = new Intl.Collator();

/** One option per endpoint key, named after its first mark; sorted by kind, then key. */
export function buildAvailableEndpoints(marks: readonly DotRecord[]): EndpointOption[] {
  const options = new Map<string, EndpointOption>();
  for (const mark of marks) {
    const key = endpointKey(mark);
    if (options.has(key)) continue;
    const option: EndpointOption = { endpointId: key, deviceType: mark.deviceType ?? "unknown" };
    if (mark.deviceName !== undefined) option.deviceName = mark.deviceName;
    options.set(key, option);
  }
  return [...options.values()].sort((a, b) => collator.compare(a.deviceType, b.deviceType) || collator.compare(a.endpointId, b.endpointId));
}
