#!/usr/bin/python3
"""Outputs written over a user's older files, by a user without privileges
(the tests run as root, who may write anything: the runner is started as
`nobody`). A replaced file keeps its permissions; a file its user may not
write is refused and left as it was."""
import grp
import json
import os
import pwd
import shutil
import stat
import subprocess
import tempfile
import unittest

INVOKE = os.environ["TESSALINE_INVOKE"]
USER = "nobody"
OLDER = b"the user's older file\n"


def group_of(user):
    return grp.getgrgid(pwd.getpwnam(user).pw_gid).gr_name


class OutputPermissionsTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv to run the runner as another user")
        self.user = pwd.getpwnam(USER)
        self.folder = tempfile.mkdtemp(prefix="tessaline-users-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        os.chmod(self.folder, 0o755)
        # The runner where the user can start it, whatever the build folder allows.
        self.invoke = os.path.join(self.folder, "tessaline-invoke")
        shutil.copy(INVOKE, self.invoke)
        self.outputs = os.path.join(self.folder, "outputs")
        os.mkdir(self.outputs)
        os.chown(self.outputs, self.user.pw_uid, self.user.pw_gid)
        self.source = os.path.join(self.folder, "source.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-t", "2",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", self.source], check=True)
        os.chmod(self.source, 0o644)

    def older_file(self, name, mode):
        path = os.path.join(self.outputs, name)
        with open(path, "wb") as file:
            file.write(OLDER)
        os.chown(path, self.user.pw_uid, self.user.pw_gid)
        os.chmod(path, mode)
        return path

    def run_as_user(self, calls):
        """The runner's answers by id, started as the user with the common umask."""
        command = ["setpriv", f"--reuid={USER}", f"--regid={group_of(USER)}", "--clear-groups", self.invoke]
        text = "".join(json.dumps(call) + "\n" for call in calls)
        env = dict(os.environ)
        # Under the sanitizer build: LeakSanitizer stops the runner's threads
        # by ptrace, which may be refused to another user; the suites run as
        # root check for leaks.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        done = subprocess.run(command, input=text.encode(), capture_output=True, timeout=120, env=env,
                              preexec_fn=lambda: os.umask(0o022))
        self.assertEqual(done.returncode, 0, done.stderr)
        return {answer["id"]: answer for answer in map(json.loads, done.stdout.splitlines())}

    def clip_call(self, id, output):
        return {"id": id, "cmd": "ffmpeg_clip", "args": {"videoPath": self.source, "outputPath": output,
                                                          "startTime": "00:00:00.000", "duration": "00:00:01.000"}}

    def mode_of(self, path):
        return stat.S_IMODE(os.stat(path).st_mode)

    def test_replaced_outputs_keep_their_permissions(self):
        private = self.older_file("private.mp4", 0o600)
        shared = self.older_file("shared.mp4", 0o664)
        new = os.path.join(self.outputs, "new.mp4")
        compilation = self.older_file("private compilation.mp4", 0o600)
        answers = self.run_as_user([
            self.clip_call("private", private),
            self.clip_call("shared", shared),
            self.clip_call("new", new),
            {"id": "merge", "cmd": "ffmpeg_merge", "args": {"clipPaths": [self.source, self.source],
                                                            "outputPath": compilation}},
        ])
        # A new file takes the umask's permissions, a replaced one its predecessor's.
        for id, path, mode in (("private", private, 0o600), ("shared", shared, 0o664), ("new", new, 0o644),
                               ("merge", compilation, 0o600)):
            with self.subTest(output=id):
                self.assertEqual(answers[id], {"id": id, "ok": True, "value": path})
                self.assertEqual(oct(self.mode_of(path)), oct(mode))
                self.assertEqual(os.stat(path).st_uid, self.user.pw_uid)
                with open(path, "rb") as file:
                    self.assertNotEqual(file.read(len(OLDER)), OLDER)
        self.assertEqual([name for name in os.listdir(self.outputs) if name.startswith(".")], [])

    def test_an_output_the_user_may_not_write_is_refused_and_kept(self):
        read_only = self.older_file("read-only.mp4", 0o444)
        answers = self.run_as_user([
            self.clip_call("clip", read_only),
            {"id": "merge", "cmd": "ffmpeg_merge", "args": {"clipPaths": [self.source], "outputPath": read_only}},
        ])
        for id in ("clip", "merge"):
            with self.subTest(call=id):
                self.assertEqual(answers[id], {"id": id, "ok": False, "error": f"输出文件不可写: {read_only}"})
        with open(read_only, "rb") as file:
            self.assertEqual(file.read(), OLDER)
        self.assertEqual(oct(self.mode_of(read_only)), oct(0o444))
        self.assertEqual(sorted(os.listdir(self.outputs)), ["read-only.mp4"])


if __name__ == "__main__":
    unittest.main()
