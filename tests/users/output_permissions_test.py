#!/usr/bin/python3
"""Outputs written over a user's older files, by a user without privileges
(the tests run as root, who may write anything: the runner is started as
`nobody`, or as a user of its own when `nobody` is the one shut out). A
replaced file keeps its permissions, its ACL and its extended attributes; a
file its user may not write, or whose attributes cannot be carried, is
refused and left as it was."""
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
# A user with no name, who owns the files that shut `nobody` out.
OWNER = 4242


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

    def older_file(self, name, mode, owner=None):
        path = os.path.join(self.outputs, name)
        with open(path, "wb") as file:
            file.write(OLDER)
        os.chown(path, *(owner or (self.user.pw_uid, self.user.pw_gid)))
        os.chmod(path, mode)
        return path

    def as_user(self, uid, gid):
        return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups"]

    def run_as_user(self, calls, user=None):
        """The runner's answers by id, started as the user (`nobody`, or a
        (uid, gid)) with the common umask."""
        command = self.as_user(*(user or (USER, group_of(USER)))) + [self.invoke]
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

    def acl_of(self, path):
        return subprocess.run(["getfacl", "-c", "-n", path], capture_output=True, text=True, check=True).stdout

    def attributes_of(self, path):
        return {name: os.getxattr(path, name, follow_symlinks=False)
                for name in os.listxattr(path, follow_symlinks=False)}

    def readable_by_nobody(self, path):
        return subprocess.run(self.as_user(USER, group_of(USER)) + ["cat", path],
                              capture_output=True).returncode == 0

    def test_replaced_outputs_keep_their_acl_and_attributes(self):
        os.chown(self.outputs, OWNER, OWNER)
        owner = (OWNER, OWNER)
        olds = {}
        for id in ("clip", "merge"):
            # Read by `nobody` through the ACL alone, the group shut out.
            shared = self.older_file(f"shared by acl {id}.mp4", 0o600, owner)
            subprocess.run(["setfacl", "-m", "u:nobody:r", shared], check=True)
            # Readable by all but `nobody`, with a note of the user's.
            denied = self.older_file(f"denied {id}.mp4", 0o644, owner)
            subprocess.run(["setfacl", "-m", "u:nobody:---", denied], check=True)
            os.setxattr(denied, "user.note", "比赛 final".encode())
            olds[id] = (shared, denied)
        before = {path: (self.acl_of(path), self.attributes_of(path), self.mode_of(path))
                  for pair in olds.values() for path in pair}
        self.assertIn(b"user.note", [name.encode() for name in self.attributes_of(olds["clip"][1])])
        self.assertFalse(self.readable_by_nobody(olds["clip"][1]))
        self.assertTrue(self.readable_by_nobody(olds["clip"][0]))

        calls = []
        for path in olds["clip"]:
            calls.append(self.clip_call(path, path))
        for path in olds["merge"]:
            calls.append({"id": path, "cmd": "ffmpeg_merge",
                          "args": {"clipPaths": [self.source, self.source], "outputPath": path}})
        answers = self.run_as_user(calls, owner)
        for path, (acl, attributes, mode) in before.items():
            with self.subTest(output=os.path.basename(path)):
                self.assertEqual(answers[path], {"id": path, "ok": True, "value": path})
                with open(path, "rb") as file:
                    self.assertNotEqual(file.read(len(OLDER)), OLDER)
                self.assertEqual(self.acl_of(path), acl)
                self.assertEqual(self.attributes_of(path), attributes)
                self.assertEqual(oct(self.mode_of(path)), oct(mode))
                self.assertEqual(os.stat(path).st_uid, OWNER)
                self.assertEqual(self.readable_by_nobody(path), "shared" in path)
        self.assertEqual([name for name in os.listdir(self.outputs) if name.startswith(".")], [])

    def test_a_new_output_gets_the_rights_of_any_new_file(self):
        # Private while written, then as any file the user makes there: by
        # the umask, or by the folder's default ACL.
        inherited = os.path.join(self.outputs, "inherited")
        os.mkdir(inherited)
        os.chown(inherited, self.user.pw_uid, self.user.pw_gid)
        subprocess.run(["setfacl", "-d", "-m", "u::rw,u:daemon:r,g::r,o::-", inherited], check=True)
        made = {}
        for folder in (self.outputs, inherited):
            reference = os.path.join(folder, "made by the user")
            subprocess.run(self.as_user(USER, group_of(USER)) + ["sh", "-c", 'umask 022 && touch "$1"', "sh", reference],
                           check=True)
            made[os.path.join(folder, "new.mp4")] = (self.acl_of(reference), self.mode_of(reference))
        answers = self.run_as_user([self.clip_call(path, path) for path in made])
        for path, (acl, mode) in made.items():
            with self.subTest(output=path):
                self.assertEqual(answers[path]["ok"], True, answers[path])
                self.assertEqual(self.acl_of(path), acl)
                self.assertEqual(oct(self.mode_of(path)), oct(mode))
        self.assertNotEqual(made[os.path.join(inherited, "new.mp4")][0], made[os.path.join(self.outputs, "new.mp4")][0])

    def test_attributes_that_cannot_be_carried_refuse_the_replace(self):
        # A file capability: only a privileged user may set one.
        older = self.older_file("capable.mp4", 0o644)
        capability = (0x02000000).to_bytes(4, "little") + (1 << 10).to_bytes(4, "little") + bytes(12)
        os.setxattr(older, "security.capability", capability)
        answers = self.run_as_user([
            self.clip_call("clip", older),
            {"id": "merge", "cmd": "ffmpeg_merge", "args": {"clipPaths": [self.source], "outputPath": older}},
        ])
        for id in ("clip", "merge"):
            with self.subTest(call=id):
                self.assertEqual(answers[id], {"id": id, "ok": False, "error":
                                               f"无法保留原文件的访问控制和扩展属性: {older}: "
                                               "Operation not permitted (os error 1)"})
        with open(older, "rb") as file:
            self.assertEqual(file.read(), OLDER)
        self.assertEqual(os.getxattr(older, "security.capability"), capability)
        self.assertEqual(sorted(os.listdir(self.outputs)), ["capable.mp4"])


if __name__ == "__main__":
    unittest.main()
