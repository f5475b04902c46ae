#!/usr/bin/python3
"""Calls under a limit on processes and threads: tessaline-invoke (the
program's dispatch and task runtime) answers every call, started or
rejected, and keeps running.

The limit is a pids cgroup where the system lets us make one, else
RLIMIT_NPROC for a user of the test's own (root ignores that limit).
"""
import os
import pwd
import select
import shutil
import subprocess
import json
import tempfile
import unittest

INVOKE = os.environ["TESSALINE_INVOKE"]
CGROUP_ROOT = "/sys/fs/cgroup/pids"
LIMIT_USER = "tessaline-limits"
REJECTED = "无法启动命令: Resource temporarily unavailable (os error 11)"


class PidsCgroup:
    """A pids cgroup holding the runner: the limit counts its threads and can
    change while it runs."""

    adjustable = True

    def __init__(self):
        self.path = os.path.join(CGROUP_ROOT, f"tessaline-test-{os.getpid()}")
        os.mkdir(self.path)
        self.set(1)

    def command(self, program):
        return ["/bin/sh", "-c", 'echo $$ > "$1/cgroup.procs" && exec "$2"', "sh", self.path, program]

    def set(self, limit):
        with open(os.path.join(self.path, "pids.max"), "w") as file:
            file.write(str(limit) if limit is not None else "max")

    def remove(self):
        os.rmdir(self.path)


class UserProcessLimit:
    """RLIMIT_NPROC of 1 for a user of the test's own: it counts that user's
    threads. Fixed for the runner's life."""

    adjustable = False

    def __init__(self):
        try:
            pwd.getpwnam(LIMIT_USER)
        except KeyError:
            subprocess.run(["useradd", "--system", "--no-create-home", LIMIT_USER], check=True)

    def command(self, program):
        return ["setpriv", f"--reuid={LIMIT_USER}", f"--regid={LIMIT_USER}", "--clear-groups",
                "prlimit", "--nproc=1", "--", program]

    def remove(self):
        pass


def make_limit():
    # TESSALINE_PIDS_LIMIT=nproc takes the fall-back even where a cgroup works.
    if os.access(CGROUP_ROOT, os.W_OK) and os.environ.get("TESSALINE_PIDS_LIMIT") != "nproc":
        try:
            return PidsCgroup()
        except OSError:
            pass
    if os.geteuid() == 0 and shutil.which("useradd") and shutil.which("prlimit"):
        return UserProcessLimit()
    return None


class Runner:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.buffer = b""

    def send(self, calls):
        self.process.stdin.write("".join(json.dumps(call) + "\n" for call in calls).encode())
        self.process.stdin.flush()

    def answers(self, count, timeout=60):
        """The next `count` answer lines, by id."""
        found = {}
        fd = self.process.stdout.fileno()
        while len(found) < count:
            ready, _, _ = select.select([fd], [], [], timeout)
            if not ready:
                raise AssertionError(f"{count - len(found)} calls unanswered; running: {self.process.poll() is None}")
            chunk = os.read(fd, 65536)
            if not chunk:
                raise AssertionError(f"the runner ended: {self.process.wait()} {self.process.stderr.read()!r}")
            self.buffer += chunk
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                answer = json.loads(line)
                found[answer["id"]] = answer
        return found


def duration_of(path):
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                           capture_output=True, text=True, check=True)
    return float(probe.stdout)


class PidsLimitTest(unittest.TestCase):
    def test_calls_are_answered_under_the_limit_and_the_runner_goes_on(self):
        limit = make_limit()
        if limit is None:
            self.skipTest("no pids cgroup and no way to limit a user's processes here")
        runner = Runner(limit.command(INVOKE))
        self.addCleanup(limit.remove)
        self.addCleanup(runner.process.wait)
        try:
            # Only the runner's own thread fits: no command can start.
            runner.send([{"id": i, "cmd": "check_ffmpeg"} for i in range(5)])
            for answer in runner.answers(5).values():
                self.assertEqual(answer, {"id": answer["id"], "ok": False, "error": REJECTED})
            if not limit.adjustable:
                # Still running: the next call is answered as well.
                runner.send([{"id": "after", "cmd": "check_ffmpeg"}])
                self.assertEqual(runner.answers(1)["after"]["error"], REJECTED)
                return

            # A few threads and processes: a burst is started or rejected, call by call.
            limit.set(4)
            runner.send([{"id": 100 + i, "cmd": "check_ffmpeg"} for i in range(30)])
            burst = runner.answers(30)
            self.assertEqual(sorted(burst), list(range(100, 130)))
            for answer in burst.values():
                if answer["ok"]:
                    self.assertRegex(answer["value"], r"^ffmpeg version ")
                else:
                    self.assertIsInstance(answer["error"], str)

            # A merge reads its clips on threads of its own while FFmpeg joins
            # them: with few or none to spare, each is still made whole or
            # refused with a text.
            folder = tempfile.mkdtemp(prefix="tessaline-limits-")
            self.addCleanup(shutil.rmtree, folder, True)
            clip = os.path.join(folder, "clip.mp4")
            subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-t", "1",
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip], check=True)
            for threads in (3, 4, 6, 8):
                limit.set(threads)
                merges = {f"merge {threads} {i}": os.path.join(folder, f"merged {threads} {i}.mp4") for i in range(3)}
                runner.send([{"id": id, "cmd": "ffmpeg_merge", "args": {"clipPaths": [clip] * 5, "outputPath": path}}
                             for id, path in merges.items()])
                for id, answer in runner.answers(len(merges)).items():
                    if answer["ok"]:
                        self.assertAlmostEqual(duration_of(merges[id]), 5, delta=0.2, msg=id)
                    else:
                        self.assertIsInstance(answer["error"], str)
                        self.assertFalse(os.path.exists(merges[id]), id)

            # Without the limit the same runner answers as ever.
            limit.set(None)
            runner.send([{"id": "after", "cmd": "check_ffmpeg"}])
            self.assertRegex(runner.answers(1)["after"]["value"], r"^ffmpeg version ")
        finally:
            if limit.adjustable:
                limit.set(None)
            runner.process.stdin.close()
        self.assertEqual(runner.process.wait(timeout=60), 0, runner.process.stderr.read())


if __name__ == "__main__":
    unittest.main()
