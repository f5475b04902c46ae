// Names and icons of the marking devices, and the labels of the device chips.
import type { EndpointOption } from "../../records";

interface DeviceKind {
  label: string;
  icon: string;
}

const DEVICE_KINDS: Readonly<Record<string, DeviceKind>> = {
  ring: { label: "指环", icon: "\u26AA" },
  band: { label: "手环", icon: "\u{1F3BD}" },
  shutter: { label: "自拍器", icon: "\u{1F4F7}" },
  watch: { label: "手表", icon: "\u231A" },
  heart_rate_band: { label: "心率带", icon: "\u2764\uFE0F" },
  gesture: { label: "手势", icon: "\u{1F446}" },
  single_button: { label: "单键", icon: "\u{1F518}" },
};

const OTHER_KIND: DeviceKind = { label: "其他", icon: "\u{1F3AE}" };

function kindOf(kind: string | undefined): DeviceKind {
  return kind !== undefined && Object.hasOwn(DEVICE_KINDS, kind) ? DEVICE_KINDS[kind]! : OTHER_KIND;
}

export function deviceKindLabel(kind: string | undefined): string {
  return kindOf(kind).label;
}

export function deviceKindIcon(kind: string | undefined): string {
  return kindOf(kind).icon;
}

/**
 * A device chip's label: the kind's name while the kind is unique; with several devices of a
 * kind, the device's own name, else the kind's name and its position among them (手环 2).
 */
export function endpointLabel(endpointId: string, available: readonly EndpointOption[]): string {
  const entry = available.find((option) => option.endpointId === endpointId);
  if (entry === undefined) return endpointId;
  const sameKind = available.filter((option) => option.deviceType === entry.deviceType);
  const kindLabel = deviceKindLabel(entry.deviceType);
  if (sameKind.length < 2) return kindLabel;
  if (entry.deviceName !== undefined && entry.deviceName !== "") return entry.deviceName;
  return `${kindLabel} ${sameKind.indexOf(entry) + 1}`;
}
