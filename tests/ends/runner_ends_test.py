#!/usr/bin/python3
"""tessaline-invoke ended during a re-encode, as the program may be: by
SIGTERM, SIGINT or SIGHUP (it kills its FFmpeg and removes the file FFmpeg
was writing first), also when the signal comes between an FFmpeg's start and
its listing, and by SIGKILL (its FFmpeg dies with it, and the file it was
writing never had a name). Each time the older file of the output's name
stays as it was and nothing else is left in the folder.
"""
import json
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

INVOKE = os.environ["TESSALINE_INVOKE"]
OLDER = b"the older clip of this name\n"


def wait_for(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def children(pid):
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children") as file:
            found += [int(child) for child in file.read().split()]
    return found


def running(pid):
    """Alive and not a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def written(pid):
    """Bytes FFmpeg has written to its output (its descriptor 3)."""
    try:
        return os.stat(f"/proc/{pid}/fd/3").st_size
    except FileNotFoundError:
        return 0


class RunnerEndsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sources = tempfile.mkdtemp(prefix="tessaline-ends-")
        cls.source = os.path.join(cls.sources, "source.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30",
                        "-f", "lavfi", "-i", "sine=frequency=440", "-t", "8", "-c:v", "libx264",
                        "-preset", "ultrafast", "-c:a", "aac", cls.source], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.sources, True)

    def start_slow_cut(self, env=None):
        """A runner re-encoding slowly (slowed down, to a large picture) over
        an older file: the runner, the output folder, the output."""
        folder = tempfile.mkdtemp(prefix="tessaline-ends-out-")
        self.addCleanup(shutil.rmtree, folder, True)
        output = os.path.join(folder, "clip.mp4")
        with open(output, "wb") as file:
            file.write(OLDER)
        os.chmod(output, 0o644)
        runner = subprocess.Popen([INVOKE], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, env={**os.environ, **(env or {})})
        self.addCleanup(runner.stdin.close)
        self.addCleanup(lambda: runner.poll() is None and (runner.kill(), runner.wait()))
        call = {"id": 1, "cmd": "ffmpeg_clip_v2", "args": {
            "videoPath": self.source, "outputPath": output, "startTime": "00:00:00.000",
            "duration": "00:00:08.000", "playbackSpeed": 0.5,
            "target": {"width": 1920, "height": 1080, "fpsNum": 60, "fpsDen": 1, "ensureAudio": True}}}
        # Standard input stays open: the runner waits for more calls.
        runner.stdin.write((json.dumps(call) + "\n").encode())
        runner.stdin.flush()
        return runner, folder, output

    def ffmpeg_of(self, runner):
        """The re-encode's FFmpeg: the child that writes to the descriptor it
        was handed (the probe before it opens the source there)."""
        def started():
            for pid in children(runner.pid):
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as file:
                        if b"file:/proc/self/fd/3\0" in file.read():
                            return pid
                except FileNotFoundError:
                    pass
            return None
        return wait_for(started, 30, "the re-encode to start")

    def assert_nothing_left(self, ffmpeg, folder, output):
        wait_for(lambda: not running(ffmpeg), 1.0, "FFmpeg to end")
        self.assertEqual(sorted(os.listdir(folder)), ["clip.mp4"])
        with open(output, "rb") as file:
            self.assertEqual(file.read(), OLDER)

    def test_a_signal_during_a_re_encode(self):
        for how in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=how.name):
                runner, folder, output = self.start_slow_cut()
                ffmpeg = self.ffmpeg_of(runner)
                wait_for(lambda: written(ffmpeg) > 0, 30, "FFmpeg to write")
                runner.send_signal(how)
                # Ended by the signal, as without a handler.
                self.assertEqual(runner.wait(timeout=5), -how)
                self.assert_nothing_left(ffmpeg, folder, output)

    def test_a_signal_between_a_start_and_its_listing(self):
        # Each start is held 2 s before it is listed: the end waits for it.
        runner, folder, output = self.start_slow_cut({"TESSALINE_INVOKE_HOLD_LISTING": "2"})
        ffmpeg = self.ffmpeg_of(runner)
        signalled = time.monotonic()
        runner.send_signal(signal.SIGTERM)
        self.assertEqual(runner.wait(timeout=10), -signal.SIGTERM)
        # The end came during the hold, and waited for the listing.
        self.assertGreater(time.monotonic() - signalled, 1.0)
        self.assert_nothing_left(ffmpeg, folder, output)

    def test_sigkill_during_a_re_encode(self):
        runner, folder, output = self.start_slow_cut()
        ffmpeg = self.ffmpeg_of(runner)
        wait_for(lambda: written(ffmpeg) > 0, 30, "FFmpeg to write")
        self.assertEqual(sorted(os.listdir(folder)), ["clip.mp4"], "the file FFmpeg writes has no name")
        # Private while it is written, whatever the older file allows.
        self.assertEqual(oct(stat.S_IMODE(os.stat(f"/proc/{ffmpeg}/fd/3").st_mode)), oct(0o600))
        runner.kill()
        runner.wait(timeout=5)
        self.assert_nothing_left(ffmpeg, folder, output)


if __name__ == "__main__":
    unittest.main()
