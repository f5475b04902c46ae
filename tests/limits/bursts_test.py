#!/usr/bin/python3
"""Bursts of calls that nobody awaits: tessaline-invoke answers every one,
stays up, and its threads, descriptors, children and memory stay bounded.

3,000 reads of a 10 MB file are sent while nobody reads the answers for a
while, then all are read; 2,000 probes of one video are sent at once. The
runner is held to 2 GiB of memory (a memory cgroup, else its address space),
so that a runner without bounds is killed for memory, as the system would,
rather than take the machine. Prints the peaks it measured.
TESSALINE_BURST_READS and TESSALINE_BURST_PROBES set other numbers of calls.
"""
import json
import os
import select
import subprocess
import tempfile
import threading
import time
import unittest

INVOKE = os.environ["TESSALINE_INVOKE"]
MEMORY_CGROUP_ROOT = "/sys/fs/cgroup/memory"
MEMORY_LIMIT = 2 << 30
READS = int(os.environ.get("TESSALINE_BURST_READS", 3000))
READ_BYTES = 10 << 20
PROBES = int(os.environ.get("TESSALINE_BURST_PROBES", 2000))
# What the runner may hold at most: a few children per core, a worker per
# lane's place and little besides.
MOST_CHILDREN = 2 * os.cpu_count()
MOST_THREADS = 64
MOST_DESCRIPTORS = 256
MOST_RESIDENT_KIB = 1 << 20


class MemoryLimit:
    """A memory cgroup of its own where the system has one, else a limit on
    the address space."""

    def __init__(self):
        self.path = None
        if os.access(MEMORY_CGROUP_ROOT, os.W_OK):
            path = os.path.join(MEMORY_CGROUP_ROOT, f"tessaline-bursts-{os.getpid()}")
            try:
                os.mkdir(path)
                with open(os.path.join(path, "memory.limit_in_bytes"), "w") as file:
                    file.write(str(MEMORY_LIMIT))
                self.path = path
            except OSError:
                pass

    def command(self, program):
        if self.path:
            return ["/bin/sh", "-c", 'echo $$ > "$1/cgroup.procs" && exec "$2"', "sh", self.path, program]
        return ["prlimit", f"--as={MEMORY_LIMIT}", "--", program]

    def remove(self):
        if self.path:
            os.rmdir(self.path)


def children_of(pid):
    count = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as file:
                count += len(file.read().split())
    except OSError:
        pass
    return count


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {name} for {pid}")


class Peaks:
    """Samples the runner's children, threads and descriptors until stopped."""

    def __init__(self, pid):
        self.pid = pid
        self.children = self.threads = self.descriptors = 0
        self.running = True
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        while self.running:
            try:
                self.children = max(self.children, children_of(self.pid))
                self.threads = max(self.threads, status_field(self.pid, "Threads"))
                self.descriptors = max(self.descriptors, len(os.listdir(f"/proc/{self.pid}/fd")))
            except (OSError, AssertionError):
                return
            time.sleep(0.002)

    def stop(self):
        self.running = False
        self.thread.join()


class Runner:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.pending = b""

    def send(self, calls):
        self.process.stdin.write("".join(json.dumps(call) + "\n" for call in calls).encode())
        self.process.stdin.flush()

    def lines(self, count, timeout=60):
        """The next `count` answer lines, as bytes."""
        fd = self.process.stdout.fileno()
        buffer = bytearray(self.pending)
        lines = []
        start = 0
        while True:
            while len(lines) < count:
                end = buffer.find(b"\n", start)
                if end < 0:
                    break
                lines.append(bytes(buffer[start:end]))
                start = end + 1
            if len(lines) == count:
                break
            ready, _, _ = select.select([fd], [], [], timeout)
            if not ready:
                raise AssertionError(f"{count - len(lines)} calls unanswered for {timeout} s")
            chunk = os.read(fd, 1 << 22)
            if not chunk:
                raise AssertionError(f"the runner ended ({self.process.wait()}) with {count - len(lines)} calls "
                                     f"unanswered: {self.process.stderr.read()[-2000:]!r}")
            del buffer[:start]
            start = 0
            buffer += chunk
        self.pending = bytes(buffer[start:])
        return lines


class BurstsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="tessaline-bursts-")
        self.addCleanup(self.folder.cleanup)
        limit = MemoryLimit()
        self.runner = Runner(limit.command(INVOKE))
        self.addCleanup(limit.remove)
        self.addCleanup(self.runner.process.wait)
        self.addCleanup(self.runner.process.stdin.close)
        self.pid = self.runner.process.pid
        # Wait for the runner itself to run in place of the shell.
        self.runner.send([{"id": "ready", "cmd": "create_dir", "args": {"dirPath": self.folder.name}}])
        self.runner.lines(1)
        self.before = (status_field(self.pid, "Threads"), len(os.listdir(f"/proc/{self.pid}/fd")))

    def report(self, what, peaks):
        print(f"{what}: peak resident {status_field(self.pid, 'VmHWM') // 1024} MiB, peak children "
              f"{peaks.children} (at most {MOST_CHILDREN}), threads {self.before[0]} before, peak "
              f"{peaks.threads}, descriptors {self.before[1]} before, peak {peaks.descriptors}", flush=True)

    def check_bounds(self, peaks):
        self.assertLessEqual(peaks.children, MOST_CHILDREN)
        self.assertLessEqual(peaks.threads, MOST_THREADS)
        self.assertLessEqual(peaks.descriptors, MOST_DESCRIPTORS)
        self.assertLessEqual(status_field(self.pid, "VmHWM"), MOST_RESIDENT_KIB)

    def test_unawaited_reads_of_a_large_file_are_all_answered_in_bounded_memory(self):
        text = os.path.join(self.folder.name, "marks.txt")
        line = b"0123456789 marks of a long match, "
        with open(text, "wb") as file:
            file.write((line * (READ_BYTES // len(line) + 1))[:READ_BYTES])
        peaks = Peaks(self.pid)
        self.runner.send([{"id": i, "cmd": "read_file_text", "args": {"filePath": text}} for i in range(READS)])
        time.sleep(3)  # nobody reads the answers meanwhile
        answered = set()
        # One at a time: all of them together are 30 GB.
        for answer in (self.runner.lines(1)[0] for _ in range(READS)):
            head = answer[:64]
            call = int(head[len(b'{"id":'):head.index(b",")])
            self.assertTrue(head.startswith(b'{"id":%d,"ok":true,"value":"0123456789' % call), head)
            # The text is plain ASCII: the answer is the envelope around it.
            self.assertEqual(len(answer), len(b'{"id":%d,"ok":true,"value":""}' % call) + READ_BYTES, call)
            answered.add(call)
        peaks.stop()
        self.report(f"{READS} reads of 10 MB", peaks)
        self.assertEqual(answered, set(range(READS)))
        self.check_bounds(peaks)

    def test_a_burst_of_probes_runs_a_few_children_per_core_and_answers_every_one(self):
        video = os.path.join(self.folder.name, "source.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-t", "1",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", video], check=True)
        peaks = Peaks(self.pid)
        self.runner.send([{"id": i, "cmd": "ffmpeg_probe", "args": {"videoPath": video}} for i in range(PROBES)])
        answers = [json.loads(line) for line in self.runner.lines(PROBES)]
        peaks.stop()
        self.report(f"{PROBES} probes", peaks)
        self.assertEqual(sorted(answer["id"] for answer in answers), list(range(PROBES)))
        for answer in answers:
            self.assertTrue(answer["ok"], answer)
            self.assertEqual((answer["value"]["width"], answer["value"]["height"]), (160, 120))
        self.check_bounds(peaks)


if __name__ == "__main__":
    unittest.main()
