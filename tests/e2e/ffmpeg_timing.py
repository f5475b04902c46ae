"""How long a run takes in the program against the same FFmpeg and ffprobe
commands run back to back from a shell script. Measured, never asserted.

The commands are read from the outside: /proc lists the program's child
processes with their command lines, and a merge's concat list is read while
FFmpeg runs on it (the program removes it afterwards).
"""
import os
import shlex
import subprocess
import threading
import time

TOOLS = ("ffmpeg", "ffprobe")


def _read(path, mode="rb"):
    try:
        with open(path, mode) as file:
            return file.read()
    except OSError:
        return None


def _children(pid):
    """Child process ids of every thread of `pid`."""
    found = set()
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        text = _read(f"/proc/{pid}/task/{task}/children")
        if text:
            found.update(int(child) for child in text.split())
    return found


def _start_ticks(pid):
    stat = _read(f"/proc/{pid}/stat")
    if stat is None:
        return None
    # The process name may hold blanks: the fields after it start at the last ")".
    return int(stat[stat.rindex(b")") + 2:].split()[19])


def _concat_list(argv):
    """The concat list that a merge reads, with its content."""
    if "concat" not in argv or "-i" not in argv:
        return None
    path = argv[argv.index("-i") + 1]
    path = path[len("file:"):] if path.startswith("file:") else path
    return path, _read(path, "r")


def _command_line(pid):
    raw = _read(f"/proc/{pid}/cmdline")
    return [part.decode("utf-8", "surrogateescape") for part in raw.split(b"\0")[:-1]] if raw else None


def running_tools(pid):
    """The command lines of the FFmpeg and ffprobe processes `pid` runs now."""
    lines = (_command_line(child) for child in sorted(_children(pid)))
    return [argv for argv in lines if argv and os.path.basename(argv[0]) in TOOLS]


class ChildCommands:
    """Records every FFmpeg and ffprobe command line that `pid` starts."""

    def __init__(self, pid, interval=0.005):
        self.pid = pid
        self.interval = interval
        self.commands = []  # (argv, concat list or None) in start order
        self._seen = set()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._poll, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *_):
        self._stop.set()
        self._thread.join(timeout=5)

    def _poll(self):
        while not self._stop.is_set():
            for child in _children(self.pid):
                key = (child, _start_ticks(child))
                if key in self._seen:
                    continue
                argv = _command_line(child)
                if not argv or os.path.basename(argv[0]) not in TOOLS:
                    continue  # not yet started the tool (spawned but not executed), or another child
                self._seen.add(key)
                self.commands.append((argv, _concat_list(argv)))
            time.sleep(self.interval)

    def count(self, tool):
        return sum(1 for argv, _ in self.commands if os.path.basename(argv[0]) == tool)


def replay_script(commands, work, replay, sources):
    """A shell script that runs `commands` one after the other on the same
    sources, writing under `replay` whatever the program wrote under `work`."""
    def moved(text):
        if text in sources or text.removeprefix("file:") in sources:
            return text
        return text.replace(work + "/", replay + "/").replace(_concat_quoted(work) + "/", replay + "/")

    lines = ["#!/bin/sh", "set -e"]
    for argv, concat in commands:
        args = [moved(arg) for arg in argv]
        output = args[-1].removeprefix("file:")
        if os.path.basename(argv[0]) == "ffmpeg":
            lines.append("mkdir -p " + shlex.quote(os.path.dirname(output)))
        if concat is not None:
            list_path, content = concat
            lines.append(f"printf '%s' {shlex.quote(moved(content or ''))} > {shlex.quote(moved(list_path))}")
        lines.append(shlex.join(args) + " >/dev/null 2>&1")
        if concat is not None:
            lines.append("rm -f " + shlex.quote(moved(concat[0])))
    return "\n".join(lines) + "\n"


def _concat_quoted(path):
    return path.replace("'", "'\\''")


def _run_timed(script_text, script_path):
    with open(script_path, "w", encoding="utf-8") as script:
        script.write(script_text)
    started = time.monotonic()
    subprocess.run(["sh", script_path], check=True, timeout=300)
    return time.monotonic() - started


def time_replay(commands, work, replay, sources, script_path):
    """Runs the replay script, then its ffprobe commands alone (the program
    probes a video again before each re-encode). Gives both wall times in
    seconds."""
    os.makedirs(replay, exist_ok=True)
    total = _run_timed(replay_script(commands, work, replay, sources), script_path)
    probes = [command for command in commands if os.path.basename(command[0][0]) == "ffprobe"]
    probing = _run_timed(replay_script(probes, work, replay, sources), script_path.removesuffix(".sh") + "-ffprobe.sh")
    return total, probing
