#!/usr/bin/env python3
"""Fails when an include points up the layers, or when windowing headers
appear outside the host.

The layers under src/, bottom up: base, config, commands, host_core, host. A
file may include its own layer and the layers below it. Build-time code in
tools/assetgen sits on base only; the command runner in tools/invoke on any
layer except the host. Only src/host and src/main.cpp include GTK, GDK,
GLib or WebKit headers.
"""
import pathlib
import re
import sys

LAYERS = ["base", "config", "commands", "host_core", "host"]
# What each folder outside the layers may include, by layer name.
TOOLS = {
    "tools/assetgen": {"base", "assetgen"},
    "tools/invoke": set(LAYERS) - {"host"},
}
WINDOWING = re.compile(r'#\s*include\s*<(gtk|gdk|glib|gio|gobject|webkit|jsc|JavaScriptCore|libsoup)[^>]*>')
PROJECT = re.compile(r'#\s*include\s*"([^"/]+)/[^"]*"')
SOURCE = {".h", ".cpp", ".inc"}


def allowed_for(path: pathlib.Path, root: pathlib.Path):
    """The include prefixes a file may use, or None when it is not checked."""
    rel = path.relative_to(root).as_posix()
    for folder, allowed in TOOLS.items():
        if rel.startswith(folder + "/"):
            return allowed
    parts = rel.split("/")
    if parts[0] == "src" and len(parts) > 2 and parts[1] in LAYERS:
        return set(LAYERS[: LAYERS.index(parts[1]) + 1])
    if rel == "src/main.cpp":
        return set(LAYERS)
    return None


def windowing_allowed(rel: str) -> bool:
    return rel.startswith("src/host/") or rel == "src/main.cpp"


def check(root: pathlib.Path) -> list[str]:
    faults = []
    for path in sorted(list((root / "src").rglob("*")) + list((root / "tools").rglob("*"))):
        if path.suffix not in SOURCE or not path.is_file():
            continue
        allowed = allowed_for(path, root)
        rel = path.relative_to(root).as_posix()
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if WINDOWING.search(line) and not windowing_allowed(rel):
                faults.append(f"{rel}:{number}: windowing header outside the host: {line.strip()}")
            found = PROJECT.search(line)
            if allowed is not None and found and found.group(1) not in allowed:
                faults.append(f"{rel}:{number}: includes {found.group(1)}/, above or beside its layer: {line.strip()}")
    return faults


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"layer check: {len(faults)} upward include(s)", file=sys.stderr)
        return 1
    print("layer check: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
