"""How long a run takes in the program against the same FFmpeg and ffprobe
commands run back to back from a shell script. Measured, never asserted.

The commands are read from the outside: /proc lists the program's child
processes with their command lines. FFmpeg is handed its output and a
merge's concat list as open descriptors ("file:/proc/self/fd/N"): the list
is read through the child's own descriptor while FFmpeg runs on it, and the
output is the file the program renames the descriptor's file to, found by
its inode in the same folder.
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


SELF_FD = "file:/proc/self/fd/"


def _resolved(pid, argv):
    """`argv` with its output descriptor replaced by the file it names, and
    the concat list a merge reads (a path of its own beside the output, with
    the content read through the child's descriptor), or None."""
    args = list(argv)
    concat = None
    for i, arg in enumerate(args):
        if not arg.startswith(SELF_FD):
            continue
        descriptor = f"/proc/{pid}/fd/{arg[len(SELF_FD):]}"
        if i > 0 and args[i - 1] == "-i" and "concat" in args:
            concat = (None, _read(descriptor, "r"))
            continue
        try:
            args[i] = "file:" + os.readlink(descriptor)
        except OSError:
            pass
    if concat is not None:
        list_path = os.path.join(os.path.dirname(args[-1].removeprefix("file:")), "_concat_list.txt")
        args[args.index("-i") + 1] = "file:" + list_path
        concat = (list_path, concat[1])
    return args, concat


def _inode(path):
    try:
        info = os.stat(path)
    except OSError:
        return None
    return info.st_dev, info.st_ino


def _renamed_to(pending, inode):
    """The other name in the folder of `pending` that holds `inode`, or None."""
    folder = os.path.dirname(pending)
    try:
        entries = list(os.scandir(folder))
    except OSError:
        return None
    for entry in entries:
        try:
            if entry.path != pending and (entry.stat().st_dev, entry.stat().st_ino) == inode:
                return entry.path
        except OSError:
            continue
    return None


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
        self._outputs = []  # (argv, the file FFmpeg writes, its inode) until renamed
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
                argv, concat = _resolved(child, argv)
                self.commands.append((argv, concat))
                inode = _inode(f"/proc/{child}/fd/3")
                if os.path.basename(argv[0]) == "ffmpeg" and inode is not None:
                    self._outputs.append((argv, argv[-1].removeprefix("file:"), inode))
            self._follow_renames()
            time.sleep(self.interval)

    def _follow_renames(self):
        for output in list(self._outputs):
            argv, pending, inode = output
            target = _renamed_to(pending, inode)
            if target is not None:
                argv[-1] = "file:" + target
                self._outputs.remove(output)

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
