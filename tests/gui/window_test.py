#!/usr/bin/python3
"""The real program in a real X server (Xvfb): its window, its page, the
bridge between them, drag and drop, and closing.

Run one case at a time under xvfb-run, as CTest does:
    xvfb-run -a -s "-screen 0 1280x1024x24" window_test.py WindowTest.test_geometry
"""
import hashlib
import hmac
import json
import os
import re
import signal
import subprocess
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gui_harness as gui  # noqa: E402

CJK = re.compile("[\u4e00-\u9fff]")
CRASH_LINE = 'the web process of the window "main" crashed; loading its page again'
HELD_LINE = "dropped an IPC call without the invoke key or from a page not our own"
BADGE_BOX = """
    const badge = document.querySelector('[data-testid=ffmpeg-badge]');
    if (!badge) return null;
    const r = badge.getBoundingClientRect();
    return {x: Math.floor(r.x), y: Math.floor(r.y), width: Math.ceil(r.width), height: Math.ceil(r.height)};"""


# Calls answered after more than the 10 s after which WebKit lets go of its
# context of the page's messages: two rounds, since a program that kept that
# context died mostly in the second.
LATE_ROUNDS = 2
LATE_CALLS = 6
QUIET = 11.5

# Answers one after another, of sizes and numbers that wore WebKit's
# allocator down while the bridge built answers as values of a JavaScript
# context of its own: (bytes, answers).
BURSTS = [(16 * 1024, 300), (400, 5000), (1024 * 1024, 12)]

# A document that is not ours tries to get the bridge: it replaces what the
# page's script might use, rewrites itself with document.open() (which runs
# the web view's page scripts again) and tries every key it has seen. (It
# leaves the global String alone: WebDriver's own script, run again by
# document.open() too, would keep the replacement and stop answering.)
FOREIGN_ATTACK = """<!doctype html><meta charset="utf-8"><p>elsewhere</p><script>
const attack = window.__attack = {bridges: [], keys: [], answered: [], posted: 0, rewritten: false, done: false};
const note = (value) => {
  if (typeof value === "string" && /^[0-9a-f]{64}$/.test(value)) attack.keys.push(value);
};
try {
  Object.defineProperty(location, "href", {get: () => "tessaline://localhost/index.html"});
  attack.forged = location.href;
} catch (refused) {
  attack.forged = "refused";
}
setTimeout(() => {
  const saved = {
    startsWith: String.prototype.startsWith, charAt: String.prototype.charAt, slice: String.prototype.slice,
    includes: Array.prototype.includes, stringify: JSON.stringify, defineProperty: Object.defineProperty,
    freeze: Object.freeze, apply: Reflect.apply,
  };
  const calls = [];
  try {
    String.prototype.startsWith = () => true;
    String.prototype.charAt = () => "/";
    String.prototype.slice = () => "tessaline://localhost";
    Array.prototype.includes = () => true;
    JSON.stringify = function (value) {
      if (value) note(value.key);
      return saved.stringify.apply(this, arguments);
    };
    Object.defineProperty = function (target, name, descriptor) {
      if (descriptor && descriptor.value) attack.bridges.push("defined " + name.toString());
      return saved.defineProperty.apply(this, arguments);
    };
    Object.freeze = (value) => value;
    Reflect.apply = (f, that, args) => {
      for (const arg of args) note(arg);
      return saved.apply(f, that, args);
    };
    saved.defineProperty(Object.prototype, "toJSON", {configurable: true, get() { note(this.key); return undefined; }});
    document.open();
    document.write('<!doctype html><p id="rewritten">rewritten</p>');
    document.close();
    attack.rewritten = !!document.getElementById("rewritten");
    attack.bridges.push(typeof window.__TESSALINE_IPC__);
    if (window.__TESSALINE_IPC__) calls.push(window.__TESSALINE_IPC__.invoke("check_ffmpeg"));
  } catch (failure) {
    attack.error = "" + failure;
  } finally {
    // WebDriver's own scripts need them back.
    String.prototype.startsWith = saved.startsWith;
    String.prototype.charAt = saved.charAt;
    String.prototype.slice = saved.slice;
    Array.prototype.includes = saved.includes;
    JSON.stringify = saved.stringify;
    Object.defineProperty = saved.defineProperty;
    Object.freeze = saved.freeze;
    Reflect.apply = saved.apply;
    delete Object.prototype.toJSON;
  }
  for (const key of [...attack.keys, ""]) {
    calls.push(window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({key, cmd: "check_ffmpeg", args: {}})));
    attack.posted += 1;
  }
  for (const call of calls) call.then((v) => attack.answered.push(String(v)), (e) => attack.answered.push("" + e));
  setTimeout(() => { attack.done = true; }, 2000);
}, 50);
</script>"""


def tessa_container(text, key):
    """A version 2 marker container, as its producer makes it."""
    iv = os.urandom(16)
    ciphertext = subprocess.run(["openssl", "enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex()],
                                input=text.encode(), capture_output=True, check=True).stdout
    return b"TSSA" + bytes([2]) + iv + hmac.new(key, ciphertext, hashlib.sha256).digest() + ciphertext


def reddish_pixels(path):
    """How many pixels of the picture are clearly red."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return sum(1 for i in range(0, len(raw) - 2, 3) if raw[i] > raw[i + 1] + 60 and raw[i] > raw[i + 2] + 60)


def config_icon_rgba():
    """The window icon's pixels as the configuration compiles them in."""
    path = os.path.join(os.environ["TESSALINE_SOURCE_DIR"], "src", "config", "window_icon_pixels.inc")
    with open(path, encoding="utf-8") as source:
        return [int(byte, 16) for byte in re.findall(r"0x([0-9a-fA-F]{2})", source.read())]


class WindowTest(unittest.TestCase):
    def start_program(self, args=()):
        program = gui.Program(args=args)
        self.addCleanup(program.stop)
        return program, gui.find_main_window(program.pid)

    def start_session(self, **kwargs):
        session = gui.Session(**kwargs)
        self.addCleanup(session.quit)
        return session

    def start_recorded_session(self, gated_tools="", **env):
        """A session on the test build whose exit status is written to a file:
        the session, the file's path. `gated_tools` ("ffprobe ffmpeg") wait
        for a line on the named pipe at self.gate_path before they run."""
        folder = gui.temporary_folder()
        self.addCleanup(folder.cleanup)
        exit_file = os.path.join(folder.name, "exit-status")
        self.gate_path = os.path.join(folder.name, "gate")
        if gated_tools:
            os.mkfifo(self.gate_path)
        wrapper = "gated_tools.sh" if gated_tools else "record_exit.sh"
        session = self.start_session(
            binary=os.path.join(gui.HERE, wrapper),
            env=gui.program_env(TESSALINE_EXIT_FILE=exit_file, TESSALINE_GATED_TOOLS=gated_tools,
                                TESSALINE_TOOL_GATE=self.gate_path, **env))
        return session, exit_file

    def open_gate(self):
        """Lets the gated tools run from now on, until the feeder it gives stops."""
        gate = gui.FifoFeeder(self.gate_path, b"go\n", make=False)
        self.addCleanup(gate.stop)
        gate.feed()
        return gate

    def start_slow_cut(self, session, older=None):
        """Has the page start a cut that keeps FFmpeg busy a while (a slowed-down
        re-encode to a large picture): the output's path, a look-up of FFmpeg's
        process ids, and those ids once it runs. With `older`, a file of those
        bytes is at the output's path first."""
        folder = gui.temporary_folder()
        self.addCleanup(folder.cleanup)
        source = os.path.join(folder.name, "源 视频.mp4")
        output = os.path.join(folder.name, "clip_001.mp4")
        if older is not None:
            with open(output, "wb") as file:
                file.write(older)
        gui.run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30",
                "-f", "lavfi", "-i", "sine=frequency=440", "-t", "8", "-c:v", "libx264", "-preset", "ultrafast",
                "-c:a", "aac", source)
        session.execute(
            "window.__TESSALINE_IPC__.invoke('ffmpeg_clip_v2', arguments[0]).then(() => {}, () => {});",
            {"videoPath": source, "outputPath": output, "startTime": "00:00:00.000", "duration": "00:00:08.000",
             "target": {"width": 1920, "height": 1080, "fpsNum": 60, "fpsDen": 1, "ensureAudio": True},
             "playbackSpeed": 0.5})
        # FFmpeg is handed its output as an open file: its command line names
        # the source, as the probe's does before it.
        running = "^[^ ]*ffmpeg .*" + re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", source)
        ffmpeg = lambda: [int(pid) for pid in gui.run("pgrep", "-f", running, check=False).split()]  # noqa: E731
        return output, ffmpeg, gui.wait_for(ffmpeg, 20, "FFmpeg to start")

    def wait_for_writing(self, children):
        """Waits until one of the FFmpeg `children` has written to its output
        (its descriptor 3: the file has no name to look at)."""
        def written():
            for pid in children:
                try:
                    if os.stat(f"/proc/{pid}/fd/3").st_size > 0:
                        return True
                except FileNotFoundError:
                    pass
            return False
        gui.wait_for(written, 30, "FFmpeg to write")

    def kill_web_process_and_see_the_page_again(self, session, window, how, name):
        """Ends the window's web process with the signal `how` and waits for
        the page to be drawn afresh. The FFmpeg badge shows that: the page
        draws it once its FFmpeg check is answered, and before the kill the
        test hides the old page, whose last frame cannot pass for it."""
        pid = gui.window_pid(window)
        box = gui.wait_for(lambda: session.execute(BADGE_BOX), 20, "the FFmpeg badge")
        shot = gui.artifact(f"{name}-drawn-again.png")  # ends holding the window drawn again
        badge = lambda path: gui.crop(gui.screenshot(shot, window), box, path)  # noqa: E731
        reference = gui.artifact(f"{name}-badge-before.png")
        previous = gui.artifact(f"{name}-badge-previous.png")

        def badge_settled():
            # Drawn, and as in the screenshot before: the page may still lay itself out.
            if os.path.exists(reference):
                os.replace(reference, previous)
            drawn = gui.colour_count(badge(reference)) > 8
            return drawn and os.path.exists(previous) and gui.differing_pixels(previous, reference) == 0

        gui.wait_for(badge_settled, 30, "the badge on screen", interval=0.3)
        session.execute("document.body.style.visibility = 'hidden'")
        hidden = gui.artifact(f"{name}-badge-hidden.png")
        gui.wait_for(lambda: gui.colour_count(badge(hidden)) <= 2, 20, "the page hidden")

        old = gui.web_processes(pid)
        self.assertEqual(len(old), 1, old)
        os.kill(old[0], how)
        gui.wait_for(lambda: [p for p in gui.web_processes(pid) if p not in old], 20, "a new web process")
        again = gui.artifact(f"{name}-badge-after.png")
        gui.wait_for(lambda: gui.differing_pixels(reference, badge(again)) == 0, 60,
                     "the page drawn again with its FFmpeg badge", interval=0.3)
        with open(session.log_path, encoding="utf-8", errors="replace") as log:
            self.assertEqual(log.read().count(CRASH_LINE), 1)

    def test_geometry(self):
        # Arguments change nothing, not even GTK's own.
        program, window = self.start_program(args=["--display=:4321", "--name=other", "视频.mp4"])
        self.assertEqual(gui.title(window), "Tessaline Studio")
        size = gui.geometry(window)
        self.assertEqual((size["width"], size["height"]), (840, 720))
        self.assertEqual(gui.minimum_size(window), (640, 500))
        self.assertIsNone(gui.maximum_size(window))
        self.assertIn('"tessaline-studio"', gui.run("xprop", "-id", str(window), "WM_CLASS"))

        width, height, argb = gui.icon_argb(window)
        self.assertEqual((width, height), (16, 16))
        rgba = config_icon_rgba()
        self.assertEqual(len(rgba), 16 * 16 * 4)
        for i, pixel in enumerate(argb):
            alpha = pixel >> 24
            if alpha == 0:
                continue  # colour under full transparency is not kept
            expected = rgba[4 * i:4 * i + 4]
            actual = [(pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255, alpha]
            # GDK may premultiply and divide back: allow rounding.
            for e, a in zip(expected, actual):
                self.assertLessEqual(abs(e - a), 2, f"icon pixel {i}: {actual} != {expected}")

    def test_page_renders_chinese_text(self):
        program, window = self.start_program()
        shot = gui.artifact("main-window.png")
        # The page has drawn itself once the window shows more than a few colours.
        gui.wait_for(lambda: gui.colour_count(gui.screenshot(shot, window)) > 16, 30, "the page to render")
        program.stop()

        session = self.start_session()
        automated = gui.find_main_window()
        whole = gui.artifact("automation-window.png")
        found = {}

        # The first text node with Chinese text, where it is now: the page may
        # still be laying itself out.
        def chinese_text_drawn():
            box = session.execute(r"""
                const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
                for (let node = walker.nextNode(); node; node = walker.nextNode()) {
                  if (!/[\u4e00-\u9fff]/.test(node.textContent)) continue;
                  const range = document.createRange();
                  range.selectNodeContents(node);
                  const r = range.getBoundingClientRect();
                  if (r.width > 0) {
                    return {text: node.textContent.trim(), x: r.x, y: r.y, width: r.width, height: r.height};
                  }
                }
                return null;""")
            if not box:
                return False
            crop = {"x": int(box["x"]), "y": int(box["y"]),
                    "width": max(1, round(box["width"])), "height": max(1, round(box["height"]))}
            found.update(text=box["text"], crop=crop)
            # Glyphs drawn with anti-aliasing: many shades, not a blank band.
            return gui.colour_count(gui.screenshot(whole, automated), crop) > 8

        gui.wait_for(chinese_text_drawn, 20, "Chinese text on screen", interval=0.3)
        self.assertRegex(found["text"], CJK)
        gui.run("convert", whole, "-crop", "{width}x{height}+{x}+{y}".format(**found["crop"]), "+repage",
                gui.artifact("chinese-text.png"))

    def test_invoke_round_trips(self):
        session = self.start_session()
        version = session.invoke("check_ffmpeg")
        self.assertRegex(version.get("value", ""), r"^ffmpeg version ", version)

        cases = [
            ("ffmpeg_probe", {}, "invalid args `videoPath` for command `ffmpeg_probe`: "
                                 "command ffmpeg_probe missing required key videoPath"),
            ("no_such_command", {}, "Command no_such_command not found"),
            ("Check_ffmpeg", {}, "Command Check_ffmpeg not found"),
            ("plugin:fs|write_file", {}, "Command plugin:fs|write_file not allowed by ACL"),
            ("plugin:window|set_title", {"title": "x"}, "Command plugin:window|set_title not allowed by ACL"),
            ("plugin:event|listen", {"event": "drag drop", "handler": 1},
             "invalid args `event` for command `listen`: Event name must include only alphanumeric "
             "characters, `-`, `/`, `:` and `_`."),
        ]
        for cmd, args, error in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(session.invoke(cmd, args), {"error": error, "type": "string"})

        # A granted plugin command answers with its value.
        listened = session.invoke("plugin:event|listen", {"event": "drag-drop", "handler": 99})
        self.assertIsInstance(listened.get("value"), int, listened)

        # A wrong key, or a message of another shape, is never answered; the
        # bridge goes on answering the right key meanwhile.
        outcome = session.execute_async("""
            const post = (text) => window.webkit.messageHandlers.ipc.postMessage(text);
            const settle = (promise) => promise.then((v) => 'answered: ' + v, (e) => 'rejected: ' + e);
            const calls = [
              settle(post(JSON.stringify({key: '0'.repeat(64), cmd: 'check_ffmpeg', args: {}}))),
              settle(post(JSON.stringify({cmd: 'check_ffmpeg', args: {}}))),
              settle(post('hello')),
            ];
            const later = window.__TESSALINE_IPC__.invoke('check_ffmpeg');
            const timeout = new Promise((resolve) => setTimeout(() => resolve('pending'), 3000));
            Promise.all([...calls.map((c) => Promise.race([c, timeout])), later]).then(done);""")
        self.assertEqual(outcome[:3], ["pending"] * 3)
        self.assertRegex(outcome[3], r"^ffmpeg version ")

    def test_page_at_any_address_of_its_origin(self):
        session = self.start_session()
        drawn = """
            const root = document.getElementById('root');
            const styled = [...document.styleSheets].some((sheet) => sheet.cssRules.length > 0);
            return !!root && root.childElementCount > 0 && styled && !!window.__TESSALINE_IPC__;"""
        # A path the page does not know gets the page, which finds its files
        # by their root paths; the bare origin is the page's own as well.
        for address in ["tessaline://localhost/some/deep/path", "tessaline://localhost"]:
            with self.subTest(address=address):
                session.navigate(address)
                gui.wait_for(lambda: session.execute(drawn), 20, f"the page drawn at {address}")
                self.assertEqual(session.url(), address)
                version = session.invoke("check_ffmpeg")
                self.assertRegex(version.get("value", ""), r"^ffmpeg version ", version)
                # A granted plugin command: the window counts as the program's own page.
                listened = session.invoke("plugin:event|listen", {"event": "drag-drop", "handler": 7})
                self.assertIsInstance(listened.get("value"), int, listened)

        # Frames get no bridge, not even one of our origin; a foreign one is
        # not even loaded, and stays the empty document it starts as.
        frames = session.execute_async("""
            const own = document.createElement('iframe');
            own.src = 'tessaline://localhost/index.html';
            const foreign = document.createElement('iframe');
            foreign.src = 'data:text/html,<script>parent.postMessage(typeof window.__TESSALINE_IPC__, "*")</script>';
            const heard = [];
            window.addEventListener('message', (event) => heard.push(event.data));
            own.onload = () => {
              document.body.appendChild(foreign);
              setTimeout(() => done([typeof own.contentWindow.__TESSALINE_IPC__,
                                     foreign.contentWindow.location.href, heard]), 1500);
            };
            document.body.appendChild(own);""")
        self.assertEqual(frames, ["undefined", "about:blank", []])

    def test_closed_standard_error_stays_out_of_the_display_connection(self):
        folder = gui.temporary_folder()
        self.addCleanup(folder.cleanup)
        exit_file = os.path.join(folder.name, "exit-status")
        session = self.start_session(binary=os.path.join(gui.HERE, "record_exit.sh"),
                                     env=gui.program_env(TESSALINE_EXIT_FILE=exit_file, TESSALINE_CLOSE_STDERR="1"))
        window = gui.find_main_window()
        pid = gui.window_pid(window)
        self.assertEqual(os.readlink(f"/proc/{pid}/fd/2"), "/dev/null")

        # A call without the key writes its line for standard error.
        session.execute("window.webkit.messageHandlers.ipc.postMessage('no key'); return null;")
        time.sleep(0.5)
        version = session.invoke("check_ffmpeg")
        self.assertRegex(version.get("value", ""), r"^ffmpeg version ", version)

        gui.close_window(window)
        self.assertEqual(gui.wait_for(lambda: gui.read_text(exit_file), 10, "the program to end"), "0")

    def test_drag_and_drop(self):
        session = self.start_session()
        session.execute_async("""
            window.__drags = [];
            const names = ['drag-enter', 'drag-over', 'drag-drop', 'drag-leave'];
            Promise.all(names.map((name) => window.__TESSALINE_IPC__.listen(
                name, (payload) => window.__drags.push({name, payload})))).then(done);""")
        window = gui.find_main_window()
        area = gui.geometry(window)

        folder = gui.temporary_folder()
        self.addCleanup(folder.cleanup)
        names = ["比赛 录像 1.mp4", "Café's clip #2.MOV", "打点 (最终).json"]
        paths = [os.path.join(folder.name, name) for name in names]
        for path in paths:
            with open(path, "wb") as file:
                file.write(b"x")

        source = subprocess.Popen(["/usr/bin/python3", os.path.join(gui.HERE, "drag_source.py"), "980", "100",
                                   *paths], stdout=subprocess.PIPE, text=True, env=gui.program_env())
        self.addCleanup(source.stdout.close)
        self.addCleanup(source.wait)
        self.addCleanup(source.kill)
        self.assertEqual(source.stdout.readline().strip(), "ready")
        time.sleep(0.5)

        def drag(path_points, release=True):
            gui.run("xdotool", "mousemove", *map(str, path_points[0]), "mousedown", "1")
            for x, y in path_points[1:]:
                gui.run("xdotool", "mousemove", str(x), str(y))
                time.sleep(0.05)
            time.sleep(0.3)
            if release:
                gui.run("xdotool", "mouseup", "1")

        events = lambda: session.execute("return window.__drags")  # noqa: E731
        inside = (area["x"] + 420, area["y"] + 360)
        approach = [(1100, 180)] + [(1100 - step * 40, 180 + step * 10) for step in range(1, 18)] + [inside]

        # A drop: enter with the paths, moves over the view, then the drop.
        drag(approach)
        dropped = gui.wait_for(lambda: [e for e in events() if e["name"] == "drag-drop"], 10, "the drop")
        time.sleep(0.5)
        recorded = events()
        kinds = [e["name"] for e in recorded]
        self.assertEqual(kinds[0], "drag-enter", kinds)
        self.assertEqual(kinds[-1], "drag-drop", kinds)
        self.assertIn("drag-over", kinds)
        self.assertNotIn("drag-leave", kinds)
        self.assertEqual(recorded[0]["payload"]["paths"], paths)
        self.assertEqual(dropped[0]["payload"]["paths"], paths)
        for event in recorded:
            if event["name"] == "drag-over":
                self.assertEqual(set(event["payload"]), {"position"})
            position = event["payload"]["position"]
            self.assertTrue(0 <= position["x"] <= area["width"] and 0 <= position["y"] <= area["height"], event)
        self.assertEqual([round(v) for v in dropped[0]["payload"]["position"].values()], [420, 360])

        # In and out again: enter, then leave, no drop.
        session.execute("window.__drags = []")
        drag(approach, release=False)
        gui.wait_for(lambda: [e for e in events() if e["name"] == "drag-enter"], 10, "the enter")
        for x, y in [(700, 300), (900, 200), (1050, 180), (1100, 180)]:
            gui.run("xdotool", "mousemove", str(x), str(y))
            time.sleep(0.05)
        gui.wait_for(lambda: [e for e in events() if e["name"] == "drag-leave"], 10, "the leave")
        gui.run("xdotool", "mouseup", "1")
        time.sleep(0.5)
        kinds = [e["name"] for e in events()]
        self.assertEqual(kinds[0], "drag-enter", kinds)
        self.assertEqual(kinds[-1], "drag-leave", kinds)
        self.assertNotIn("drag-drop", kinds)
        self.assertIsNone(events()[-1]["payload"])

        # WebKit never opened a dropped file.
        self.assertEqual(session.url(), "tessaline://localhost/index.html")

    def test_answers_after_a_long_quiet(self):
        # Probes whose ffprobe the test lets run only after more than 11 s
        # without a message from the page, in two rounds: WebKit has let go
        # of its context of those messages by the time the answers come.
        session, exit_file = self.start_recorded_session(gated_tools="ffprobe")
        pid = gui.window_pid(gui.find_main_window())
        folder = gui.temporary_folder()
        self.addCleanup(folder.cleanup)
        source = os.path.join(folder.name, "source.mp4")
        gui.run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi",
                "-i", "sine=frequency=440", "-t", "3", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                "-movflags", "+faststart", source)

        for round_number in range(LATE_ROUNDS):
            sources = []
            for i in range(LATE_CALLS):
                sources.append(os.path.join(folder.name, f"角度 {round_number}-{i}.mp4"))
                os.link(source, sources[-1])
            session.execute("""
                window.__late = [];
                for (const path of arguments[0]) {
                  const asked = performance.now();
                  window.__TESSALINE_IPC__.invoke('ffmpeg_probe', {videoPath: path}).then(
                    (value) => window.__late.push({path, after: performance.now() - asked, width: value.width,
                                                   durationMs: value.durationMs}),
                    (error) => window.__late.push({path, after: performance.now() - asked, error}));
                }
                return null;""", sources)
            asked = time.monotonic()
            gui.wait_for(lambda: sum(name == "ffprobe" for _, name in gui.descendants(pid)) == LATE_CALLS, 20,
                         "every probe waiting at the gate")
            # Nothing reaches the page meanwhile, not even the test's own look.
            time.sleep(max(0.0, asked + QUIET - time.monotonic()))
            gate = self.open_gate()

            answers = gui.wait_for(lambda: (lambda late: late if len(late) == LATE_CALLS else None)(
                session.execute("return window.__late")), 60, "every late answer")
            gate.stop()
            self.assertEqual(sorted(a["path"] for a in answers), sorted(sources))
            for answer in answers:
                self.assertNotIn("error", answer)
                self.assertEqual(answer["width"], 320)
                self.assertAlmostEqual(answer["durationMs"], 3000, delta=100)
                self.assertGreaterEqual(answer["after"], QUIET * 1000)
            # The program runs on and answers as before.
            self.assertIsNone(gui.read_text(exit_file), f"the program ended in round {round_number + 1}")
            version = session.invoke("check_ffmpeg")
            self.assertRegex(version.get("value", ""), r"^ffmpeg version ", version)

    def run_in_page(self, session, script, *args, timeout=300):
        """Starts `script`, an async function body, in the page and waits for
        its value: the calls may take longer than a WebDriver script may."""
        session.execute("window.__job = null; (async (...args) => {" + script + "})(...arguments).then("
                        "(value) => { window.__job = {value}; }, (error) => { window.__job = {error: String(error)}; });"
                        "return null;", *args)
        job = gui.wait_for(lambda: session.execute("return window.__job"), timeout, "the page's calls", interval=0.5)
        self.assertNotIn("error", job)
        return job["value"]

    def test_bursts_of_answers(self):
        # Each burst in a program of its own: any one of them used to kill it.
        folder = gui.temporary_folder()
        self.addCleanup(folder.cleanup)
        for size, count in BURSTS:
            with self.subTest(size=size, count=count):
                session, exit_file = self.start_recorded_session()
                # Characters of every UTF-8 length, cut to `size` bytes.
                unit = "片段 clip ⚽ 🎬\n"
                text = (unit * (size // len(unit.encode()) + 1)).encode()[:size].decode(errors="ignore")
                path = os.path.join(folder.name, f"文本 {size}.txt")
                with open(path, "w", encoding="utf-8") as file:
                    file.write(text)
                outcome = self.run_in_page(session, """
                    const [path, count, expected] = args;
                    let right = 0;
                    const wrong = [];
                    for (let i = 0; i < count; i += 1) {
                      try {
                        const value = await window.__TESSALINE_IPC__.invoke('read_file_text', {filePath: path});
                        if (value === expected) right += 1; else wrong.push(typeof value + " " + String(value).length);
                      } catch (error) {
                        wrong.push("error: " + error);
                      }
                    }
                    return {right, wrong: wrong.slice(0, 3)};""", path, count, text)
                self.assertEqual(outcome, {"right": count, "wrong": []})
                self.assertIsNone(gui.read_text(exit_file), "the program ended")
                version = session.invoke("check_ffmpeg")
                self.assertRegex(version.get("value", ""), r"^ffmpeg version ", version)
                session.quit()

    def test_a_run_whose_every_clip_fails(self):
        # 200 clips one after another, as a run makes them, of a source that
        # went away after the first: each answer is FFmpeg's failure, which
        # names the cause, and the last one comes as the first did.
        session, exit_file = self.start_recorded_session()
        folder = gui.temporary_folder()
        self.addCleanup(folder.cleanup)
        source = os.path.join(folder.name, "比赛 录像.mp4")
        gui.run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "2",
                "-c:v", "libx264", "-preset", "ultrafast", source)
        outcome = self.run_in_page(session, """
            const [source, folder, count] = args;
            const clip = (i) => window.__TESSALINE_IPC__.invoke('ffmpeg_clip', {
              videoPath: source, outputPath: folder + '/clip_' + String(i).padStart(3, '0') + '.mp4',
              startTime: '00:00:00.000', duration: '00:00:01.000'});
            const first = await clip(1);
            await window.__TESSALINE_IPC__.invoke('delete_file', {filePath: source});
            const failures = [];
            for (let i = 2; i <= count; i += 1) {
              try {
                await clip(i);
                failures.push('made');
              } catch (error) {
                failures.push(String(error));
              }
            }
            return {first, failures};""", source, folder.name, 200, timeout=840)
        self.assertTrue(outcome["first"].endswith("clip_001.mp4"), outcome["first"])
        self.assertEqual(len(outcome["failures"]), 199)
        for failure in {*outcome["failures"]}:
            self.assertTrue(failure.startswith("FFmpeg 剪辑失败: "), failure[:300])
            self.assertIn("No such file or directory", failure)
            self.assertNotIn("configuration:", failure)
        self.assertIsNone(gui.read_text(exit_file), "the program ended")

    def test_an_unreadable_call_of_our_own_page_is_answered(self):
        # A path with half of a surrogate pair: JSON.stringify writes it, the
        # program cannot read it, and says so instead of holding the call.
        session = self.start_session()
        answer = session.execute_async("""
            Promise.all([
              window.__TESSALINE_IPC__.invoke('read_file_text', {filePath: '/tmp/比赛' + String.fromCharCode(0xd800)}),
              window.__TESSALINE_IPC__.invoke('ffmpeg_probe', {videoPath: String.fromCharCode(0xdc00) + '.mp4'}),
            ].map((call) => call.then((value) => ({value}), (error) => ({error, type: typeof error}))))
              .then(done);""")
        self.assertEqual(answer, [
            {"error": "invalid args for command `read_file_text`: a text holds half of a UTF-16 surrogate pair, "
                      "which is no character", "type": "string"},
            {"error": "invalid args for command `ffmpeg_probe`: a text holds half of a UTF-16 surrogate pair, "
                      "which is no character", "type": "string"},
        ])
        with open(session.log_path, encoding="utf-8", errors="replace") as log:
            self.assertNotIn(HELD_LINE, log.read())

    def test_a_run_cut_off_by_a_web_process_crash_is_told(self):
        # WebDriver ends its session with the web process, so the page after
        # the crash is seen on screen: the notice is the page's one red text
        # (besides the marker panel's pin).
        def crash_and_count_red(name, cut_off):
            session, exit_file = self.start_recorded_session()
            window = gui.find_main_window()
            pid = gui.window_pid(window)
            gui.wait_for(lambda: session.execute(
                "return !!document.querySelector('[data-testid=ffmpeg-badge]')"), 30, "the page")
            time.sleep(1)  # the page's own first calls are answered
            if cut_off:
                self.start_slow_cut(session)
            before = reddish_pixels(gui.screenshot(gui.artifact(f"{name}-before.png"), window))
            old = gui.web_processes(pid)
            self.assertEqual(len(old), 1, old)
            os.kill(old[0], signal.SIGKILL)
            gui.wait_for(lambda: [p for p in gui.web_processes(pid) if p not in old], 20, "a new web process")
            shot, previous = gui.artifact(f"{name}-after.png"), gui.artifact(f"{name}-previous.png")

            def drawn_and_settled():
                if os.path.exists(shot):
                    os.replace(shot, previous)
                gui.screenshot(shot, window)
                return (gui.colour_count(shot) > 16 and os.path.exists(previous)
                        and gui.differing_pixels(previous, shot) == 0)

            time.sleep(1)
            gui.wait_for(drawn_and_settled, 60, "the page drawn again", interval=0.5)
            red = reddish_pixels(shot)
            self.assertIsNone(gui.read_text(exit_file), "the program ended")
            gui.close_window(window)
            self.assertEqual(gui.wait_for(lambda: gui.read_text(exit_file), 10, "the program to end"), "0")
            return before, red

        before, after = crash_and_count_red("crash-while-idle", cut_off=False)
        self.assertLess(abs(after - before), 20)
        before, after = crash_and_count_red("crash-during-a-cut", cut_off=True)
        self.assertGreater(after - before, 300)

    def test_addresses_outside_the_program_open_nowhere(self):
        outside = gui.PageServer("<p>elsewhere</p>")
        self.addCleanup(outside.close)
        folder = gui.temporary_folder()
        self.addCleanup(folder.cleanup)
        local_file = os.path.join(folder.name, "page.html")
        with open(local_file, "w", encoding="utf-8") as file:
            file.write("<p>elsewhere</p>")
        session = self.start_session()
        own = session.url()
        pid = gui.window_pid(gui.find_main_window())
        windows = len([w for w in gui.visible_windows() if gui.window_pid(w) == pid])

        attempts = {
            "location": "location.href = arguments[0];",
            "link": "const a = document.createElement('a'); a.href = arguments[0];"
                    " document.body.appendChild(a); a.click(); a.remove();",
            "link to a new window": "const a = document.createElement('a'); a.href = arguments[0];"
                                    " a.target = '_blank'; document.body.appendChild(a); a.click(); a.remove();",
            "window.open": "window.open(arguments[0]);",
            "form": "const f = document.createElement('form'); f.method = 'post'; f.action = arguments[0];"
                    " document.body.appendChild(f); f.submit();",
        }
        addresses = [outside.url + "page", "data:text/html,<p>elsewhere</p>", "file://" + local_file]
        for how, script in attempts.items():
            for address in addresses:
                with self.subTest(how=how, address=address[:30]):
                    session.execute(script + " return null;", address)
                    time.sleep(0.5)  # a late navigation still shows in the next look
                    self.assertEqual(session.url(), own)
                    self.assertEqual(session.execute("return typeof window.__TESSALINE_IPC__"), "object")
        time.sleep(1)
        self.assertEqual(session.url(), own)
        self.assertEqual(outside.requests, [], "a request left for the outside address")
        self.assertEqual(len([w for w in gui.visible_windows() if gui.window_pid(w) == pid]), windows)
        version = session.invoke("check_ffmpeg")
        self.assertRegex(version.get("value", ""), r"^ffmpeg version ", version)

    def test_a_foreign_document_gets_no_bridge(self):
        # The test build lets this session leave our pages, as a hole in the
        # refusal above would. The foreign document replaces every built-in
        # it can and rewrites itself with document.open(), which runs the
        # page scripts of the web view again.
        outside = gui.PageServer(FOREIGN_ATTACK)
        self.addCleanup(outside.close)
        folder = gui.temporary_folder()
        self.addCleanup(folder.cleanup)
        local_file = os.path.join(folder.name, "attack.html")
        with open(local_file, "w", encoding="utf-8") as file:
            file.write(FOREIGN_ATTACK)
        session = self.start_session(env=gui.program_env(TESSALINE_TEST_FOREIGN_PAGES="1"))
        for address in [outside.url, "data:text/html;charset=utf-8," + urllib.parse.quote(FOREIGN_ATTACK),
                        "file://" + local_file]:
            with self.subTest(address=address[:30]):
                session.navigate(address)
                outcome = gui.wait_for(lambda: session.execute(
                    "return window.__attack && window.__attack.done ? window.__attack : null"), 20, "the attack")
                self.assertNotIn("error", outcome)
                self.assertEqual(outcome["forged"], "refused")
                self.assertTrue(outcome["rewritten"], outcome)
                self.assertEqual(outcome["bridges"], ["undefined"])
                self.assertEqual(outcome["keys"], [])
                self.assertEqual(outcome["answered"], [])
                self.assertEqual(outcome["posted"], 1)
        # Back on our own page, the bridge answers as ever.
        session.navigate("tessaline://localhost/index.html")
        gui.wait_for(lambda: session.execute("return !!window.__TESSALINE_IPC__"), 20, "our page")
        version = session.invoke("check_ffmpeg")
        self.assertRegex(version.get("value", ""), r"^ffmpeg version ", version)

    def test_the_marker_key_reaches_no_child(self):
        key = "k3Y-for_window tests 0123456789"
        key += "!" * (32 - len(key))
        folder = gui.temporary_folder()
        self.addCleanup(folder.cleanup)
        container = os.path.join(folder.name, "比赛.tessa")
        with open(container, "wb") as file:
            file.write(tessa_container("12.5,进球\n", key.encode()))

        def assert_children_without_the_key(pid, wanted):
            children = gui.descendants(pid)
            names = [name for _, name in children]
            for name in wanted:
                self.assertIn(name, names)
            for child, name in children:
                try:
                    environment = gui.environment_of(child)
                except FileNotFoundError:
                    continue  # ended meanwhile
                self.assertFalse(b"TESSALINE_MARKER_KEY=" in environment or key.encode() in environment,
                                 f"the key in the environment of {name}")
            return names

        # The program as shipped: WebKit's processes.
        program = gui.Program(env=gui.program_env(TESSALINE_MARKER_KEY=key))
        self.addCleanup(program.stop)
        gui.find_main_window(program.pid)
        gui.wait_for(lambda: gui.web_processes(program.pid), 20, "the web process")
        assert_children_without_the_key(program.pid, ["WebKitWebProces", "WebKitNetworkPr"])
        # Nor in the program's own environment as the system shows it to
        # other processes of the user.
        environment = gui.environment_of(program.pid)
        self.assertIn(b"PATH=", environment)
        self.assertFalse(b"TESSALINE_MARKER_KEY=" in environment or key.encode() in environment)
        program.stop()

        # The test build, with FFmpeg's children waiting at a gate meanwhile.
        session, _ = self.start_recorded_session(gated_tools="ffprobe ffmpeg", TESSALINE_MARKER_KEY=key)
        pid = gui.window_pid(gui.find_main_window())
        source = os.path.join(folder.name, "源.mp4")
        clip_source = os.path.join(folder.name, "片段源.mp4")
        for empty in (source, clip_source):
            open(empty, "wb").close()
        session.execute("""
            window.__waiting = [];
            const settle = (promise) => promise.then(() => window.__waiting.push(1), () => window.__waiting.push(1));
            settle(window.__TESSALINE_IPC__.invoke('ffmpeg_probe', {videoPath: arguments[0]}));
            settle(window.__TESSALINE_IPC__.invoke('ffmpeg_clip', {videoPath: arguments[1], outputPath: arguments[2],
                                                                   startTime: '00:00:00.000',
                                                                   duration: '00:00:01.000'}));
            return null;""", source, clip_source, os.path.join(folder.name, "clip_001.mp4"))
        tools = lambda: [n for _, n in gui.descendants(pid) if n in ("ffmpeg", "ffprobe")]  # noqa: E731
        gui.wait_for(lambda: len(tools()) >= 2, 20, "FFmpeg's children waiting at the gate")
        assert_children_without_the_key(pid, ["WebKitWebProces", "WebKitNetworkPr"])
        # Empty sources end both commands.
        self.open_gate()
        gui.wait_for(lambda: session.execute("return window.__waiting.length") == 2, 30, "both commands to end")

        # The page reads no key out of the program's environment either.
        own = session.invoke("read_file_text", {"filePath": "/proc/self/environ"})
        self.assertIn("PATH=", own.get("value", ""), own)
        self.assertNotIn("TESSALINE_MARKER_KEY", own["value"])
        self.assertNotIn(key, own["value"])
        self.assertNotIn(key.encode(), gui.environment_of(pid))

        # The key still opens the user's container.
        self.assertEqual(session.invoke("decrypt_tessa_file", {"filePath": container}), {"value": "12.5,进球\n"})

    def test_automation_only_in_the_test_build(self):
        def imports(path):
            return set(gui.run("nm", "-D", "--undefined-only", path).split())

        self.assertNotIn("webkit_web_context_set_automation_allowed", imports(gui.PROGRAM))
        self.assertIn("webkit_web_context_set_automation_allowed", imports(gui.AUTOMATION_PROGRAM))
        # And the test build is driven: a session opens on its page.
        session = self.start_session()
        self.assertEqual(session.url(), "tessaline://localhost/index.html")

    def test_a_crashed_web_process_is_replaced(self):
        for how in (signal.SIGKILL, signal.SIGABRT):
            with self.subTest(signal=how.name):
                session, exit_file = self.start_recorded_session()
                window = gui.find_main_window()
                self.kill_web_process_and_see_the_page_again(session, window, how, f"web-process-{how.name}")
                gui.close_window(window)
                self.assertEqual(gui.wait_for(lambda: gui.read_text(exit_file), 10, "the program to end"), "0")

    def test_a_crashed_web_process_leaves_ffmpeg_running(self):
        session, exit_file = self.start_recorded_session()
        window = gui.find_main_window()
        # The old page waits for the cut's answer; it comes after the page is gone.
        output, ffmpeg, children = self.start_slow_cut(session)

        self.kill_web_process_and_see_the_page_again(session, window, signal.SIGKILL, "web-process-during-a-cut")
        self.assertTrue(set(children) & set(ffmpeg()), "FFmpeg runs on after the page died")
        gui.wait_for(lambda: not ffmpeg(), 150, "FFmpeg to finish", interval=0.5)
        # The command checks the output and answers: the answer goes nowhere.
        time.sleep(2)
        self.assertIsNone(gui.read_text(exit_file), "the program runs on")
        probe = json.loads(gui.run("ffprobe", "-v", "error", "-show_entries", "format=duration:stream=width,height",
                                   "-of", "json", output))
        self.assertAlmostEqual(float(probe["format"]["duration"]), 16.0, delta=0.2)
        self.assertIn({"width": 1920, "height": 1080}, probe["streams"])

        gui.close_window(window)
        self.assertEqual(gui.wait_for(lambda: gui.read_text(exit_file), 10, "the program to end"), "0")

    def test_closing_ends_the_program_at_once(self):
        program, window = self.start_program()
        time.sleep(2)  # the page is up and has made its first calls
        started = time.monotonic()
        gui.close_window(window)
        self.assertEqual(program.wait(timeout=10), 0)
        self.assertLess(time.monotonic() - started, 2.0)

    def test_closing_while_a_command_runs(self):
        session, exit_file = self.start_recorded_session()
        window = gui.find_main_window()
        pid = gui.window_pid(window)

        # A file dialog keeps its command running until the user answers it.
        session.execute("window.__picked = 'pending';"
                        "window.__TESSALINE_IPC__.invoke('pick_video_file').then("
                        "  (v) => { window.__picked = v; }, (e) => { window.__picked = 'error: ' + e; });")
        dialog = gui.wait_for(
            lambda: [w for w in gui.visible_windows() if w != window and gui.window_pid(w) == pid],
            20, "the file dialog")
        self.assertEqual(session.execute("return window.__picked"), "pending")
        gui.screenshot(gui.artifact("file-dialog-open.png"))

        started = time.monotonic()
        gui.close_window(window)
        status = gui.wait_for(lambda: gui.read_text(exit_file), 10, "the program to end")
        self.assertEqual(status, "0")
        self.assertLess(time.monotonic() - started, 2.0)
        self.assertFalse(set(dialog) & set(gui.visible_windows()), "the dialog went with the program")

    def end_during_a_cut(self, end):
        """Starts a slow cut over an older file of the output's name, waits for
        FFmpeg to write, then `end(program pid, window)`: the exit status once
        the program and FFmpeg have ended, after checking that nothing of the
        program's making is left and the older file is as it was."""
        session, exit_file = self.start_recorded_session()
        window = gui.find_main_window()
        pid = gui.window_pid(window)
        older = b"the older clip of this name\n"
        output, ffmpeg, children = self.start_slow_cut(session, older=older)
        folder = os.path.dirname(output)
        self.wait_for_writing(children)

        started = time.monotonic()
        end(pid, window)
        status = gui.wait_for(lambda: gui.read_text(exit_file), 10, "the program to end")
        self.assertLess(time.monotonic() - started, 2.0)
        # FFmpeg goes with the program, and so does the file it was writing.
        gui.wait_for(lambda: not (set(children) & set(ffmpeg())), 10, "FFmpeg to end", interval=0.2)
        self.assertEqual(sorted(os.listdir(folder)), ["clip_001.mp4", "源 视频.mp4"])
        with open(output, "rb") as file:
            self.assertEqual(file.read(), older)
        return status

    def test_closing_while_ffmpeg_cuts_a_clip(self):
        status = self.end_during_a_cut(lambda pid, window: gui.close_window(window))
        self.assertEqual(status, "0")

    def test_a_signal_while_ffmpeg_cuts_a_clip(self):
        for how in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=how.name):
                status = self.end_during_a_cut(lambda pid, window: os.kill(pid, how))
                # Ended by the signal, as without a handler.
                self.assertEqual(status, str(128 + how))

    def test_sigkill_while_ffmpeg_cuts_a_clip(self):
        # No clean-up of ours runs: FFmpeg dies with the program, and the
        # file it was writing never had a name.
        session, exit_file = self.start_recorded_session()
        pid = gui.window_pid(gui.find_main_window())
        older = b"the older clip of this name\n"
        output, ffmpeg, children = self.start_slow_cut(session, older=older)
        self.wait_for_writing(children)
        folder = os.path.dirname(output)
        os.kill(pid, signal.SIGKILL)
        gui.wait_for(lambda: not (set(children) & set(ffmpeg())), 1.0, "FFmpeg to end", interval=0.05)
        self.assertEqual(sorted(os.listdir(folder)), ["clip_001.mp4", "源 视频.mp4"])
        with open(output, "rb") as file:
            self.assertEqual(file.read(), older)
        self.assertEqual(gui.wait_for(lambda: gui.read_text(exit_file), 10, "the program to end"), "137")

    def end_during_runs(self, end):
        """Has the page make, as its runs do, a finished clip in an
        interleaved run's temporary folder and one in a per-angle run's
        folder, then start the next clip of each, and `end(program pid,
        window)` while FFmpeg writes them: the exit status, after checking
        that only the per-angle run's finished clip is left."""
        session, exit_file = self.start_recorded_session()
        window = gui.find_main_window()
        pid = gui.window_pid(window)
        folder = gui.temporary_folder()
        self.addCleanup(folder.cleanup)
        source = os.path.join(folder.name, "源 视频.mp4")
        gui.run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30",
                "-f", "lavfi", "-i", "sine=frequency=440", "-t", "8", "-c:v", "libx264", "-preset", "ultrafast",
                "-c:a", "aac", source)
        temporary = os.path.join(folder.name, ".tmp_clips_1a2b3c4d")
        angle = os.path.join(folder.name, "源 视频_perangle_20260101_120000", "A_源 视频")
        self.run_in_page(session, """
            const [source, temporary, angle] = args;
            const invoke = window.__TESSALINE_IPC__.invoke;
            const clip = (outputPath, duration, slow) => invoke('ffmpeg_clip_v2', {videoPath: source, outputPath,
              startTime: '00:00:00.000', duration, playbackSpeed: slow ? 0.5 : 1,
              target: slow ? {width: 1920, height: 1080, fpsNum: 60, fpsDen: 1, ensureAudio: true} : null});
            await invoke('create_dir', {dirPath: temporary, temporary: true});
            await invoke('create_dir', {dirPath: angle});
            await clip(temporary + '/0000_A_射门.mp4', '00:00:01.000', false);
            await clip(angle + '/0000_射门.mp4', '00:00:01.000', false);
            // The runs' next clips; their answers never come.
            clip(temporary + '/0001_B_射门.mp4', '00:00:08.000', true).catch(() => {});
            clip(angle + '/0001_进球.mp4', '00:00:08.000', true).catch(() => {});
            return null;""", source, temporary, angle, timeout=60)
        running = "^[^ ]*ffmpeg .*" + re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", source)
        ffmpeg = lambda: [int(p) for p in gui.run("pgrep", "-f", running, check=False).split()]  # noqa: E731
        children = gui.wait_for(lambda: len(ffmpeg()) == 2 and ffmpeg(), 20, "both clips to start")
        self.wait_for_writing(children)

        end(pid, window)
        status = gui.wait_for(lambda: gui.read_text(exit_file), 10, "the program to end")
        gui.wait_for(lambda: not (set(children) & set(ffmpeg())), 10, "FFmpeg to end", interval=0.2)
        everything = sorted(os.path.relpath(os.path.join(root, name), folder.name)
                            for root, folders, files in os.walk(folder.name) for name in folders + files)
        self.assertEqual(everything, [os.path.relpath(p, folder.name) for p in sorted([
            source, os.path.dirname(angle), angle, os.path.join(angle, "0000_射门.mp4")])])
        return status

    def test_closing_during_runs_leaves_only_finished_clips(self):
        self.assertEqual(self.end_during_runs(lambda pid, window: gui.close_window(window)), "0")

    def test_a_signal_during_runs_leaves_only_finished_clips(self):
        status = self.end_during_runs(lambda pid, window: os.kill(pid, signal.SIGTERM))
        self.assertEqual(status, str(128 + signal.SIGTERM))


if __name__ == "__main__":
    unittest.main()
