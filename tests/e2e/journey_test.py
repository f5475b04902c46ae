#!/usr/bin/python3
"""One user's session with the real program, end to end: the automation
build under Xvfb with its embedded page, driven through WebKitWebDriver, with
the real GTK dialogs, real drags and real FFmpeg.

The steps run in order and build on each other; once one fails, the rest are
skipped. Run through tests/e2e/run.sh (which starts Xvfb and gives each run
its own artefacts folder).
"""
import functools
import json
import os
import re
import shlex
import shutil
import sys
import tempfile
import time
import unittest
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ffmpeg_timing  # noqa: E402
import media  # noqa: E402
import studio  # noqa: E402
from studio import card_xpath, gui  # noqa: E402

# The folder name has a blank, an apostrophe and Chinese characters.
FOLDER = "周六 'U12' 联赛 录像"
TONE = "主机位 A.mp4"  # 8 s, 640×360, 29.97 fps, H.264 + AAC 44.1 kHz mono
SILENT = "侧机位 'B'.mkv"  # 6 s, 320×240, 25 fps, MPEG-4, no sound
MARKERS = "打点 'final' 标记.json"
SAVE_NAME = "全场 多视角"  # typed into the save dialog; it adds ".mp4"
MARKS = [  # (id, ms, action, device kind, device id)
    (1, 1500, "射门", "ring", "ring-1"),
    (2, 3500, "进球", "band", "band-1"),
    (3, 5200, "犯规", "ring", "ring-1"),
    (4, 7000, "射门", "band", "band-1"),  # after the end of the 6 s video
]

FRAME = Fraction(1001, 30000)
TARGET_SIZE = (640, 360)
A_DIR = "A_主机位 A"
B_DIR = "B_侧机位 'B'"
COMPLETION = "[data-testid=completion-panel]"
PER_ANGLE_ROOT = re.compile(r"^主机位 A_perangle_\d{8}_\d{6}$")

RUN_STATUS_SCRIPT = r"""
const one = (s) => document.querySelector(s);
const progress = one('[data-testid=progress-panel]');
return {
  progress: progress ? one('[data-testid=progress-panel] > div').textContent : null,
  completion: one('[data-testid=completion-summary]')?.textContent ?? null,
  error: one('[data-testid=error-message]')?.textContent ?? null,
  startButton: one('[data-testid=start-button]')?.textContent ?? null,
};
"""


def step(method):
    """A step of the journey: skipped once an earlier one failed. A failed step
    leaves a screenshot of the whole screen."""
    @functools.wraps(method)
    def run(self):
        if type(self).broken:
            self.skipTest("an earlier step failed")
        try:
            method(self)
        except BaseException:
            type(self).broken = True
            try:
                gui.screenshot(os.path.join(studio.ARTIFACTS, f"failed-{method.__name__}.png"))
                self.write_page_state(f"failed-{method.__name__}.json")
            except Exception:  # the failure itself is what counts
                pass
            raise
    return run


class Journey(unittest.TestCase):
    broken = False

    @classmethod
    def setUpClass(cls):
        # Class clean-ups run also when set-up fails half-way.
        cls.base = tempfile.mkdtemp(prefix="tessaline-e2e-")
        cls.addClassCleanup(shutil.rmtree, cls.base, ignore_errors=True)
        cls.work = os.path.join(cls.base, FOLDER)
        os.makedirs(cls.work)
        media.make_tone_video(cls.at(TONE), 8)
        media.make_silent_video(cls.at(SILENT), 6)
        with open(cls.at(MARKERS), "w", encoding="utf-8") as file:
            json.dump({"sport_type": "足球", "dot_records": [
                {"id": i, "recording_time": ms, "action": action, "device_type": kind, "endpoint_id": device}
                for i, ms, action, kind, device in MARKS]}, file, ensure_ascii=False)
        cls.sources = {name: media.sha256(cls.at(name)) for name in (TONE, SILENT, MARKERS)}

        home = os.path.join(cls.base, "home")
        # GTK's settings and recent files stay out of the real home.
        cls.env = gui.program_env(
            HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
            XDG_CACHE_HOME=f"{home}/.cache", GSETTINGS_BACKEND="memory", GTK_USE_PORTAL="0",
            TESSALINE_EXIT_FILE=os.path.join(studio.ARTIFACTS, "program-exit-status"))
        # The artefacts keep how the program ended; none of an earlier run.
        os.makedirs(studio.ARTIFACTS, exist_ok=True)
        if os.path.exists(cls.env["TESSALINE_EXIT_FILE"]):
            os.remove(cls.env["TESSALINE_EXIT_FILE"])
        cls.timings = []
        cls.addClassCleanup(cls.write_timings)
        cls.page = studio.StudioPage(cls.env)
        cls.addClassCleanup(cls.page.quit)

    @classmethod
    def at(cls, *names):
        return os.path.join(cls.work, *names)

    # --- helpers ----------------------------------------------------------------------
    def shot(self, name, whole_screen=False, show=None):
        """A screenshot; `show` scrolls that part of the page into view first."""
        if show is not None:
            self.page.scroll_into_view(show)
        self.page.screenshot(name, whole_screen)

    def leftovers(self):
        return [p for p in media.tree(self.work)
                if re.search(r"(^|/)(\.tmp_clips_|_concat_list\.txt$|\.tessaline-)", p)]

    def set_seconds(self, card, before=None, after=None):
        for label, value in (("前", before), ("后", after)):
            if value is not None:
                self.page.replace_text(f"{card_xpath(card)}//input[@aria-label='{label}']", value)

    def press(self, label, within=""):
        self.page.click(studio.button_xpath(label, within))

    def choose_mode(self, label):
        self.press(label, "//*[@role='group'][@aria-label='输出方式']")

    def run_status(self):
        return self.page.execute(RUN_STATUS_SCRIPT)

    def start_run(self, mode, expected_button, save_as=None, progress_shot=None, during=None):
        """Presses the start button and waits for the run's end, timing it and
        recording the FFmpeg commands it starts. Gives the page's end state, the
        new entries of the folder and the progress lines seen on the way. With
        `progress_shot`, the screen at the second step is saved and the page's
        state then goes into `during`."""
        before = set(os.listdir(self.work))
        state = self.page.state()
        self.assertEqual(state["startButton"], {"text": expected_button, "disabled": False})
        seen, notes = [], []
        with ffmpeg_timing.ChildCommands(self.page.pid) as children:
            self.press(expected_button)
            started = time.monotonic()
            if save_as is not None:
                self.save_through_dialog(save_as, "12-save-dialog.png")
                started = time.monotonic()

            def ended():
                status = self.run_status()
                if status["progress"] and (not seen or seen[-1] != status["progress"]):
                    seen.append(status["progress"])
                    if progress_shot and len(seen) == 2:
                        during.update(self.page.state())
                        self.shot(progress_shot)
                        notes.append("a screenshot was taken during this run")
                if status["completion"] is not None or status["error"] is not None:
                    return True
                # The button goes once the run starts: a press that went elsewhere shows here.
                if status["startButton"] is not None and time.monotonic() - started > 30:
                    raise AssertionError(f"no run started within 30 s of pressing {expected_button}")
                return False

            try:
                gui.wait_for(ended, 180, f"the {mode} run to end", interval=0.05)
            except AssertionError as failure:
                raise AssertionError(f"{failure}\n{self.stalled_run_report(children, seen)}") from None
            elapsed = time.monotonic() - started
        end = self.page.state()
        self.assertIsNone(end["error"], f"the {mode} run failed")
        self.assertIsNone(end["startButton"], "the start button is hidden once the run completed")
        self.assertTrue(seen, "the progress panel was shown")
        self.assertEqual(self.leftovers(), [])
        self.measure_replay(mode, elapsed, children.commands, notes)
        return end, sorted(set(os.listdir(self.work)) - before), seen

    def stalled_run_report(self, children, seen):
        """What a run that never ended, or never started, left behind: the
        page, the FFmpeg commands started, the tools still running and the end
        of the program's log."""
        started = [shlex.join(argv) for argv, _ in children.commands]
        running = [shlex.join(argv) for argv in ffmpeg_timing.running_tools(self.page.pid)]
        return "\n".join([
            f"the page shows: {json.dumps(self.page.state(), ensure_ascii=False)}",
            f"progress lines seen: {seen}",
            f"FFmpeg and ffprobe commands started since the press ({len(started)}):", *started,
            f"of which still running ({len(running)}):", *running,
            f"--- end of {self.page.log_path} ---", self.page.log_tail()])

    @classmethod
    def write_page_state(cls, name):
        with open(os.path.join(studio.ARTIFACTS, name), "w", encoding="utf-8") as file:
            json.dump(cls.page.state(), file, ensure_ascii=False, indent=1)

    def save_through_dialog(self, name, shot_name=None):
        """Types a file name over the proposed one in the save dialog and saves."""
        dialog = studio.wait_for_dialog(studio.FILE_DIALOG, self.page.pid)
        studio.type_text(dialog, name)
        if shot_name:
            self.shot(shot_name, whole_screen=True)
        question = lambda: studio.dialog_windows("确认另存为", self.page.pid)  # noqa: E731
        studio.press_return_until_closed(dialog, studio.FILE_DIALOG, self.page.pid, gone=question)

    def assert_normalised(self, path, seconds, clips=1):
        """The common target: 640×360 H.264 whose every frame lasts 1001/30000 s,
        with one 48 kHz stereo AAC track, as long as the plan says. Slack per
        joined clip: FFmpeg's constant-rate output keeps up to 3 frames more
        after a speed change, and each clip starts about 0.07 s late (the
        encoders' delay) and pads its last AAC frame."""
        facts = media.probe(path)
        name = os.path.relpath(path, self.work)
        video = facts["video"]
        self.assertEqual((video["codec_name"], video["width"], video["height"]), ("h264", *TARGET_SIZE), name)
        self.assertEqual(facts["frame_lengths"], {FRAME}, name)
        self.assertLessEqual(abs(facts["frames"] * float(FRAME) - seconds), 3 * float(FRAME) * clips,
                             f"{name}: {facts['frames']} frames for {seconds} s")
        self.assertEqual(len(facts["audio"]), 1, name)
        audio = facts["audio"][0]
        self.assertEqual((audio["codec_name"], audio["sample_rate"], audio["channels"]), ("aac", "48000", 2), name)
        self.assertLessEqual(abs(float(audio["duration"]) - seconds), 0.2 * clips, f"{name}: audio {audio['duration']} s")

    def assert_per_angle(self, root, expected):
        """`expected`: angle folder → {file name: (seconds, clips joined)}."""
        listing = media.tree(self.at(root))
        wanted = sorted([*expected] + [f"{folder}/{name}" for folder, files in expected.items() for name in files])
        self.assertEqual(listing, wanted)
        for folder, files in expected.items():
            for name, (seconds, clips) in files.items():
                self.assert_normalised(self.at(root, folder, name), seconds, clips)

    # --- the journey ------------------------------------------------------------------
    @step
    def test_01_empty_page(self):
        state = self.page.wait_state(lambda s: s["ffmpegBadge"] is not None, "the FFmpeg check")
        self.assertEqual(state["ffmpegBadge"]["text"], "· FFmpeg ✓")
        self.assertRegex(state["ffmpegBadge"]["title"], r"^ffmpeg version ")
        self.assertIsNone(state["error"])
        self.assertEqual(state["videoPanel"], "🎬选择或拖入视频文件可添加多个视频生成多视角合集")
        self.assertEqual(state["markerPanel"], "📍选择或拖入打点文件.tessa / .json / .txt / .csv")
        self.assertEqual(state["startButton"], {"text": "请选择视频和打点文件", "disabled": True})
        self.assertIsNone(state["modes"])
        self.assertIsNone(state["previewSummary"])
        self.shot("01-empty.png")

    @step
    def test_02_video_through_the_open_dialog(self):
        self.page.click("//section[@aria-label='视频']//button")
        dialog = studio.wait_for_dialog(studio.FILE_DIALOG, self.page.pid)
        studio.keys(dialog, "ctrl+l")
        studio.type_text(dialog, self.at(TONE))
        self.shot("02-open-dialog.png", whole_screen=True)
        studio.press_return_until_closed(dialog, studio.FILE_DIALOG, self.page.pid)

        state = self.page.wait_state(lambda s: len(s["cards"]) == 1, "the first card")
        self.assertEqual(state["cards"][0], {
            "letter": "A", "name": TONE, "labels": ["8秒", "640×360·29.97fps·h264"], "formatTitle": "与基准一致",
            "before": "10", "after": "2", "speed": "1x", "filters": [], "chips": []})
        self.assertIsNone(state["error"])
        self.assertEqual(state["startButton"], {"text": "请选择视频和打点文件", "disabled": True})
        self.shot("03-one-video.png")

    @step
    def test_03_video_and_marker_file_dragged_in(self):
        box = self.page.execute("const r = document.querySelector('section[aria-label=\"视频\"]')"
                                ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];")
        area = gui.geometry(self.page.window)
        source = studio.DragSource([self.at(SILENT), self.at(MARKERS)], self.env)
        try:
            source.drag_to((area["x"] + int(box[0]), area["y"] + int(box[1])), release=False)
            # While a video is dragged over the window its panel lights up.
            self.page.wait_state(lambda s: s["highlighted"] == ["视频"], "the video panel's highlight", timeout=10)
            self.shot("04-dragging.png", whole_screen=True)
            source.release()
            # The source hands over the files after the drop: it stays until they have arrived.
            state = self.page.wait_state(lambda s: len(s["cards"]) == 2 and s["previewSummary"] is not None,
                                         "the dropped video and marker file")
        finally:
            source.close()
        self.assertEqual(state["highlighted"], [])
        self.assertEqual(state["markerPanel"], f"📍{MARKERS}4 个打点 · 足球点击或拖入更换")

    @step
    def test_04_two_angles_as_shown(self):
        state = self.page.state()
        a, b = state["cards"]
        self.assertEqual((a["letter"], a["name"], a["labels"], a["formatTitle"]),
                         ("A", TONE, ["8秒", "基准 · 640×360·29.97fps·h264"], "基准规格（合集统一目标）"))
        self.assertEqual((b["letter"], b["name"], b["labels"]), ("B", SILENT, ["6秒", "⚠ 320×240·25fps·mpeg4"]))
        self.assertEqual(b["formatTitle"], "规格不一致：分辨率 320×240 ≠ 640×360; 帧率 25.00fps ≠ 29.97fps; "
                                           "编码 mpeg4/yuv420p ≠ h264/yuv420p; 缺音轨")
        for card in (a, b):
            self.assertEqual(card["filters"], ["▶动作筛选 · 已选 3/3", "▶设备筛选 · 已选 2/2"])

        self.assertEqual(state["previewSummary"], "4 个打点 → 各机位共 8 个片段")
        self.assertEqual(state["multiAngleHeader"], ["#", "动作", "打点时间", "A", "B"])
        # The defaults (10 s before, 2 s after) overlap: split at the middle of each overlap.
        self.assertEqual(self.table_texts(state), [
            ["1", "射门", "00:01.5", "00:00.0-00:01.7", "00:00.0-00:01.7"],
            ["2", "进球", "00:03.5", "00:01.7-00:02.7", "00:01.7-00:02.7"],
            ["3", "犯规", "00:05.2", "00:02.7-00:03.6", "00:02.7-00:03.0"],
            ["4", "射门", "00:07.0", "00:03.6-00:08.0", "00:03.0-00:06.0"],
        ])
        self.assertEqual(state["warnings"], [
            {"kind": "spec_mismatch", "title": "规格不一致（将自动重编码）", "lines": [
                f"{TONE}: 采样率 44100; 声道 1",
                f"{SILENT}: 分辨率 320×240 ≠ 640×360; 帧率 25.00fps ≠ 29.97fps; 编码 mpeg4/yuv420p ≠ h264/yuv420p; 缺音轨"]},
            {"kind": "silent_audio_padding", "title": "音轨缺失（将补静音轨）", "lines": [SILENT]},
            {"kind": "dot_out_of_range", "title": "打点超出视频时长（合集中将跳过对应位置）", "lines": [f"{SILENT}: 1 个打点（id 4）"]},
        ])
        self.assertEqual(state["modes"], [
            {"label": "仅片段", "title": "输出独立剪辑片段", "pressed": False, "disabled": False},
            {"label": "仅合集", "title": "合并为一个视频", "pressed": False, "disabled": False},
            {"label": "片段+合集", "title": "两者都输出", "pressed": True, "disabled": False},
            {"label": "多视角合集", "title": "按打点 A1B1A2B2 交错合并；仅采用各机位共有的动作", "pressed": False, "disabled": False},
        ])
        self.assertEqual(state["startButton"], {"text": "生成各机位片段+合集", "disabled": False})
        self.shot("05-two-angles.png")
        self.shot("06-two-angles-warnings.png", show="[data-testid=warnings]")

    @staticmethod
    def table_texts(state):
        return [[cell["text"] for cell in row] for row in state["multiAngleRows"]]

    @step
    def test_05_seconds_and_speed(self):
        for card in (0, 1):
            self.set_seconds(card, before="1", after="0.5")
        self.press("2x", card_xpath(1))
        expected = [
            ["1", "射门", "00:01.5", "00:00.5-00:02.0", "00:00.5-00:02.0→ 0.8s"],
            ["2", "进球", "00:03.5", "00:02.5-00:04.0", "00:02.5-00:04.0→ 0.8s"],
            ["3", "犯规", "00:05.2", "00:04.2-00:05.7", "00:04.2-00:05.7→ 0.8s"],
            ["4", "射门", "00:07.0", "00:06.0-00:07.5", "00:06.0-00:06.0→ 0.0s"],
        ]
        state = self.page.wait_state(lambda s: self.table_texts(s) == expected, "the plan for 1 s before and 0.5 s after")
        a, b = state["cards"]
        self.assertEqual([(c["before"], c["after"], c["speed"]) for c in (a, b)], [("1", "0.5", "1x"), ("1", "0.5", "2x")])
        self.assertEqual(b["labels"], ["6秒", "⚠ 320×240·25fps·mpeg4", "2x"])
        self.assertEqual(state["warnings"][-1], {"kind": "zero_length_segment", "title": "零长度片段（已跳过）",
                                                 "lines": [f"{SILENT} · dot 4"]})
        self.assertEqual(state["previewSummary"], "4 个打点 → 各机位共 8 个片段")
        self.shot("07-seconds-and-speed.png")

    @step
    def test_06_per_angle_clips_and_compilations(self):
        during = {}
        end, new, progress = self.start_run("per angle, both", "生成各机位片段+合集",
                                            progress_shot="08-run-in-progress.png", during=during)
        # While it ran, nothing could be changed or started.
        self.assertEqual(during["disabledZones"], ["视频", "打点文件"])
        self.assertTrue(all(mode["disabled"] for mode in during["modes"]))
        self.assertIsNone(during["startButton"])
        self.assertIsNotNone(during["progress"])
        self.assertEqual(end["completion"], "成功生成 9 个片段")
        # 4 + 3 clips (B's zero-length segment is skipped) and two compilations.
        for line in progress:
            self.assertRegex(line, r"^正在剪辑「(.+ · (主机位 A\.mp4（重编码）|侧机位 'B'\.mkv（重编码） · 2x)"
                                   r"|合并 [AB] 机位合集 · .+)」[1-9] / 9$")
        self.shot("09-per-angle-completed.png", show=COMPLETION)
        self.assertEqual(len(new), 1)
        self.assertRegex(new[0], PER_ANGLE_ROOT)
        clip = (1.5, 1)
        fast = (0.75, 1)  # B at 2×
        self.assert_per_angle(new[0], {
            A_DIR: {"0000_射门.mp4": clip, "0001_进球.mp4": clip, "0002_犯规.mp4": clip, "0003_射门.mp4": clip,
                    "A_合集.mp4": (6.0, 4)},
            B_DIR: {"0000_射门.mp4": fast, "0001_进球.mp4": fast, "0002_犯规.mp4": fast, "B_合集.mp4": (2.25, 3)},
        })
        # The silent angle got a silent track; the tone stays audible.
        self.assertLess(media.max_volume_db(self.at(new[0], B_DIR, "0000_射门.mp4")), -80)
        self.assertGreater(media.max_volume_db(self.at(new[0], A_DIR, "0000_射门.mp4")), -30)

    @step
    def test_07_per_angle_clips_with_an_action_filtered(self):
        self.choose_mode("仅片段")
        # A new mode alone keeps the completion: a change of the plan brings the start button back.
        state = self.page.state()
        self.assertIsNone(state["startButton"])
        self.assertEqual(state["completion"], "成功生成 9 个片段")
        self.press("▶动作筛选 · 已选 3/3", card_xpath(0))
        self.press("犯规 (1)", card_xpath(0))
        state = self.page.wait_state(lambda s: s["cards"][0]["filters"][0] == "▼动作筛选 · 已选 2/3", "the filter")
        chips = state["cards"][0]["chips"]
        self.assertEqual(chips[0], ["全部 (4)", False])
        self.assertCountEqual(chips[1:], [["射门 (2)", True], ["进球 (1)", True], ["犯规 (1)", False]])
        row = state["multiAngleRows"][2]
        self.assertEqual((row[3]["text"], row[3]["title"]), ("--", "该机位未选中此动作/设备"))
        self.assertEqual(state["previewSummary"], "4 个打点 → 各机位共 7 个片段")
        self.shot("10-action-filtered.png")

        end, new, _ = self.start_run("per angle, clips", "生成各机位片段")
        self.assertEqual(end["completion"], "成功生成 6 个片段")
        self.assertEqual(len(new), 1)
        self.assertRegex(new[0], PER_ANGLE_ROOT)
        clip, fast = (1.5, 1), (0.75, 1)
        self.assert_per_angle(new[0], {
            A_DIR: {"0000_射门.mp4": clip, "0001_进球.mp4": clip, "0002_射门.mp4": clip},
            B_DIR: {"0000_射门.mp4": fast, "0001_进球.mp4": fast, "0002_犯规.mp4": fast},
        })

    @step
    def test_08_per_angle_compilations_only(self):
        self.choose_mode("仅合集")
        self.set_seconds(0, after="1")
        self.page.wait_state(lambda s: self.table_texts(s)[0][3] == "00:00.5-00:02.5", "the plan for 1 s after")
        end, new, _ = self.start_run("per angle, merged", "生成各机位合集")
        self.assertEqual(end["completion"], "成功生成 2 个片段")
        self.assertEqual(len(new), 1)
        # A: 0.5-2.5, 2.5-4.5 and 6.0-8.0; the clips are gone once joined.
        self.assert_per_angle(new[0], {A_DIR: {"A_合集.mp4": (6.0, 3)}, B_DIR: {"B_合集.mp4": (2.25, 3)}})
        self.shot("11-per-angle-merged-completed.png", show=COMPLETION)

    @step
    def test_09_multi_angle_compilation_through_the_save_dialog(self):
        self.choose_mode("多视角合集")
        self.set_seconds(0, after="0.5")
        # Shared marks only: A leaves out 犯规; B's third shared mark lies past its end.
        state = self.page.wait_state(lambda s: s["previewSummary"] == "4 个打点 → 5 个合集片段（交错）", "the interleaved plan")
        self.assertEqual([m["pressed"] for m in state["modes"]], [False, False, False, True])
        end, new, progress = self.start_run("multi-angle compilation", "生成多视角合集（5 个片段）", save_as=SAVE_NAME)
        self.assertEqual(end["completion"], "成功生成 5 个片段 + 高光合集")
        for line in progress:
            self.assertRegex(line, r"^正在剪辑「(.+ · (主机位 A\.mp4（重编码）|侧机位 'B'\.mkv（重编码） · 2x)"
                                   r"|合并交错合集)」[1-6] / 6$")
        self.assertEqual(new, [f"{SAVE_NAME}.mp4"])
        # A1 B1 A2 B2 A4: three 1.5 s clips of A, two of B at 2×.
        self.assert_normalised(self.at(new[0]), 3 * 1.5 + 2 * 0.75, 5)
        self.shot("13-multi-angle-completed.png", show=COMPLETION)

    @step
    def test_10_one_video_compilation_by_stream_copy(self):
        self.page.click(f"{card_xpath(1)}//button[@aria-label='移除']")
        state = self.page.wait_state(lambda s: len(s["cards"]) == 1 and s["segmentRows"] is not None, "one video left")
        self.assertEqual(state["cards"][0]["labels"], ["8秒", "640×360·29.97fps·h264"])
        self.assertEqual(state["cards"][0]["formatTitle"], "与基准一致")
        self.assertEqual(state["previewSummary"], "4 个打点 → 3 个片段")
        self.assertEqual(state["segmentHeader"], ["#", "动作", "打点时间", "片段范围", "时长"])
        self.assertEqual(state["segmentRows"], [
            ["1", "射门", "00:01.5", "00:00.5-00:02.0", "2秒"],
            ["2", "进球", "00:03.5", "00:02.5-00:04.0", "2秒"],
            ["3", "射门", "00:07.0", "00:06.0-00:07.5", "2秒"],
        ])
        self.assertEqual(state["warnings"], [])
        # With one video the interleaved mode is gone and the stored mode became "merged".
        self.assertEqual([(m["label"], m["pressed"]) for m in state["modes"]],
                         [("仅片段", False), ("仅合集", True), ("片段+合集", False)])
        self.shot("14-one-video-plan.png")

        end, new, progress = self.start_run("one video, merged (stream copy)", "生成合集（3 个片段）")
        for line in progress:
            self.assertRegex(line, r"^正在剪辑「(射门|进球|合并高光合集)」[1-4] / 4$")
        self.assertEqual(end["completion"], "成功生成 3 个片段 + 高光合集")
        self.assertEqual(new, ["主机位 A_clips"])
        files = os.listdir(self.at(new[0]))
        self.assertEqual(len(files), 1, files)
        self.assertRegex(files[0], r"^highlight_merged_\d+\.mp4$")
        # Stream copies keep the source's own format.
        facts = media.probe(self.at(new[0], files[0]))
        video = facts["video"]
        self.assertEqual((video["codec_name"], video["width"], video["height"]), ("h264", 640, 360))
        self.assertEqual([(a["codec_name"], a["sample_rate"], a["channels"]) for a in facts["audio"]], [("aac", "44100", 1)])
        # A copy starts at the keyframe at or before the planned start and ends as planned.
        keyframes = media.keyframe_times(self.at(TONE))
        planned = [(0.5, 2.0), (2.5, 4.0), (6.0, 7.5)]
        seconds = sum(end - max(k for k in keyframes if k <= start + 0.001) for start, end in planned)
        self.assertLessEqual(abs(facts["frames"] * float(FRAME) - seconds), 3 * 2 * float(FRAME),
                             f"{facts['frames']} frames for {seconds:.3f} s")
        self.shot("15-one-video-completed.png", show=COMPLETION)

    @step
    def test_11_one_video_clips_at_double_speed(self):
        self.choose_mode("仅片段")
        self.press("全部 (4)", card_xpath(0))
        self.press("2x", card_xpath(0))
        state = self.page.wait_state(lambda s: s["previewSummary"] == "4 个打点 → 4 个片段" and
                                     s["segmentRows"][0][4] == "2秒→ 0.8s", "the plan at 2×")
        self.assertEqual(state["cards"][0]["labels"], ["8秒", "640×360·29.97fps·h264", "2x"])
        end, new, progress = self.start_run("one video, clips at 2x", "生成 4 个片段")
        for line in progress:
            self.assertRegex(line, r"^正在剪辑「(射门|进球|犯规) · 2x（重编码）」[1-4] / 4$")
        self.assertEqual(end["completion"], "成功生成 4 个片段")
        self.assertEqual(new, [])  # into the same clips folder
        clips = sorted(f for f in os.listdir(self.at("主机位 A_clips")) if f.startswith("clip_"))
        self.assertEqual([re.sub(r"^clip_(\d+)_\d{13}_", r"clip_\1_T_", c) for c in clips],
                         ["clip_0_T_射门.mp4", "clip_1_T_进球.mp4", "clip_2_T_犯规.mp4", "clip_3_T_射门.mp4"])
        for clip in clips:
            self.assert_normalised(self.at("主机位 A_clips", clip), 0.75)

        for name, digest in self.sources.items():
            self.assertEqual(media.sha256(self.at(name)), digest, f"{name} changed")

    @step
    def test_12_a_deleted_video_fails_the_run_and_loses_nothing(self):
        source = studio.DragSource([self.at(SILENT)], self.env)
        try:
            area = gui.geometry(self.page.window)
            source.drag_to((area["x"] + 420, area["y"] + 300))
            self.page.wait_state(lambda s: len(s["cards"]) == 2, "the second video again")
        finally:
            source.close()
        self.choose_mode("多视角合集")
        state = self.page.wait_state(lambda s: s["startButton"] and s["startButton"]["text"].startswith("生成多视角合集"),
                                     "the interleaved mode")
        button = state["startButton"]["text"]

        os.remove(self.at(SILENT))
        compilation = self.at(f"{SAVE_NAME}.mp4")
        kept = {path: media.sha256(self.at(path)) for path in media.tree(self.work) if os.path.isfile(self.at(path))}
        self.press(button)
        # The same name again: our own question whether to replace it, answered yes.
        self.save_through_dialog(SAVE_NAME)
        question = studio.wait_for_dialog("确认另存为", self.page.pid)
        self.shot("16-replace-question.png", whole_screen=True)
        studio.keys(question, "alt+y")

        state = self.page.wait_state(lambda s: s["error"] is not None, "the error banner", timeout=120)
        self.assertEqual(state["error"], f"多视角合集失败: 视频文件不存在: {self.at(SILENT)}")
        self.assertEqual(state["startButton"], {"text": button, "disabled": True})
        self.assertIsNone(state["completion"])
        # The banner sits at the top of the page, out of view from the start button.
        self.shot("17-error-seen-from-the-start-button.png")
        self.shot("18-error-banner.png", show="[role=alert]")
        # Nothing lost: every file as it was (the earlier compilation too), no temporary folder.
        self.assertEqual(self.leftovers(), [])
        self.assertEqual({p: media.sha256(self.at(p)) for p in media.tree(self.work) if os.path.isfile(self.at(p))}, kept)
        self.assertIn(os.path.basename(compilation), kept)
        self.assertEqual(len(state["cards"]), 2)
        self.assertEqual(state["markerPanel"], f"📍{MARKERS}4 个打点 · 足球点击或拖入更换")

        self.page.click("//*[@role='alert']//button[@aria-label='关闭']")
        state = self.page.wait_state(lambda s: s["error"] is None, "the banner to close")
        self.assertEqual(state["startButton"], {"text": button, "disabled": False})

    @step
    def test_13_closing_the_window_ends_the_program(self):
        gui.close_window(self.page.window)
        status = gui.wait_for(self.page.exit_status, 15, "the program to end")
        self.assertEqual(status, "0")

    # --- the closing note's measurement ---------------------------------------------
    def measure_replay(self, mode, elapsed, commands, notes):
        """The same commands from a shell script, on the same sources, right
        after the run (a later step deletes a source)."""
        number = len(self.timings)
        tools = [os.path.basename(argv[0]) for argv, _ in commands]
        row = {"mode": mode, "app": elapsed, "ffmpeg": tools.count("ffmpeg"), "ffprobe": tools.count("ffprobe"),
               "notes": notes}
        try:
            row["shell"], row["probing"] = ffmpeg_timing.time_replay(
                commands, self.work, os.path.join(self.base, "replay", str(number)),
                {self.at(name) for name in (TONE, SILENT)}, os.path.join(studio.ARTIFACTS, f"replay-{number}.sh"))
        except Exception as failure:  # a measurement, never a verdict
            row["failure"] = str(failure)
        self.timings.append(row)

    @classmethod
    def write_timings(cls):
        if not cls.timings:
            return
        lines = ["run mode | in the program (s) | same commands from sh (s) | ratio | "
                 "ffmpeg / ffprobe runs | of which ffprobe (s)"]
        for row in cls.timings:
            if "shell" in row:
                lines.append(f"{row['mode']} | {row['app']:.2f} | {row['shell']:.2f} | {row['app'] / row['shell']:.2f} | "
                             f"{row['ffmpeg']} / {row['ffprobe']} | {row['probing']:.2f}"
                             + "".join(f" ({note})" for note in row["notes"]))
            else:
                lines.append(f"{row['mode']} | {row['app']:.2f} | replay failed: {row['failure']}")
        report = "\n".join(lines)
        with open(os.path.join(studio.ARTIFACTS, "timings.txt"), "w", encoding="utf-8") as file:
            file.write(report + "\n")
        print("\n" + report, file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
