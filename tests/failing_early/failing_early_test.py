#!/usr/bin/python3
"""Inputs that no tool can finish with are refused at once, with their cause,
by tessaline-invoke: a source that is not a regular file (a FIFO would hold
every tool's open up for ever), and an FFmpeg whose libraries of the build's
versions this program cannot load. Every run has a timeout: a hang fails.
"""
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

INVOKE = os.environ["TESSALINE_INVOKE"]
TIMEOUT = 30
NOT_REGULAR = "not a regular file"


def run_invoke(calls, command=None):
    """Each answer by id; the runner must finish within TIMEOUT seconds."""
    lines = "".join(json.dumps(call) + "\n" for call in calls)
    run = subprocess.run(command or [INVOKE], input=lines.encode(), capture_output=True, timeout=TIMEOUT)
    if run.returncode != 0:
        raise AssertionError(f"the runner failed ({run.returncode}): {run.stderr.decode(errors='replace')}")
    answers = {}
    for line in run.stdout.decode().splitlines():
        answer = json.loads(line)
        answers[answer["id"]] = answer
    return answers


def make_video(path):
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-t", "1",
                    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path], check=True)


class FailingEarlyTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tessaline-early-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def test_a_source_that_is_no_regular_file_is_refused_before_any_tool_opens_it(self):
        fifo = os.path.join(self.folder, "camera.mp4")
        os.mkfifo(fifo)
        clip = os.path.join(self.folder, "clip.mp4")
        make_video(clip)
        for source in (fifo, "/dev/zero"):
            video_text = f"视频文件无法读取: {source}: {NOT_REGULAR}"
            out = os.path.join(self.folder, "out.mp4")
            span = {"videoPath": source, "outputPath": out, "startTime": "0", "duration": "1"}
            cases = {
                "probe": ("ffmpeg_probe", {"videoPath": source}, video_text),
                "duration": ("get_video_duration", {"videoPath": source}, video_text),
                "copy": ("ffmpeg_clip", span, video_text),
                "copy_v2": ("ffmpeg_clip_v2", span, video_text),
                "speed": ("ffmpeg_clip_v2", {**span, "playbackSpeed": 2}, video_text),
                "merge": ("ffmpeg_merge", {"clipPaths": [clip, source], "outputPath": out},
                          f"片段无法读取: {source}: {NOT_REGULAR}"),
            }
            answers = run_invoke([{"id": id, "cmd": cmd, "args": args} for id, (cmd, args, _) in cases.items()])
            for id, (_, _, text) in cases.items():
                self.assertEqual(answers[id], {"id": id, "ok": False, "error": text}, source)
            self.assertFalse(os.path.exists(out))
            self.assertEqual(sorted(os.listdir(self.folder)), ["camera.mp4", "clip.mp4"])

    def test_check_ffmpeg_fails_when_the_libraries_the_read_back_loads_cannot_be_loaded(self):
        # An FFmpeg of its own found first (/opt/homebrew/bin), running on
        # copies of its libraries, while the system's libraries of the
        # build's versions are empty files: in a mount namespace of the
        # runner's own.
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare for a mount namespace")
        own_libraries = os.path.join(self.folder, "lib")
        os.mkdir(own_libraries)
        linked = subprocess.run(["ldd", shutil.which("ffmpeg")], capture_output=True, text=True, check=True).stdout
        hidden = []
        for name, path in re.findall(r"^\s*(lib(?:av|sw|postproc)\S*) => (\S+)", linked, re.M):
            shutil.copy(path, os.path.join(own_libraries, name))
            if re.match(r"libav(util|codec|format)\.so\.\d+$", name):
                hidden.append(os.path.realpath(path))
        self.assertEqual(len(hidden), 3, linked)
        empty = os.path.join(self.folder, "empty")
        open(empty, "w").close()
        script = """set -e
empty=$1; libraries=$2; ffmpeg=$3; invoke=$4; shift 4
for library in "$@"; do mount --bind "$empty" "$library"; done
mount -t tmpfs tmpfs /opt
mkdir -p /opt/homebrew/bin
printf '#!/bin/sh\\nLD_LIBRARY_PATH=%s exec %s "$@"\\n' "$libraries" "$ffmpeg" > /opt/homebrew/bin/ffmpeg
chmod +x /opt/homebrew/bin/ffmpeg
/opt/homebrew/bin/ffmpeg -version > /dev/null
exec "$invoke"
"""
        command = ["unshare", "-m", "--propagation", "private", "/bin/sh", "-c", script, "sh", empty,
                   own_libraries, shutil.which("ffmpeg"), INVOKE, *hidden]
        answers = run_invoke([{"id": 1, "cmd": "check_ffmpeg"}], command)
        # The FFmpeg itself ran (the script stops otherwise); its libraries
        # are not the ones this program loads.
        answer = answers[1]
        self.assertFalse(answer["ok"], answer)
        self.assertRegex(answer["error"], r"^无法加载 FFmpeg 库: .*libav(util|codec|format)\.so\.\d+.*file too short")


if __name__ == "__main__":
    unittest.main()
