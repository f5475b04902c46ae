"""The program as a user meets it: its page, read and pressed through
WebKitWebDriver, and the desktop around it (GTK dialogs typed into with
xdotool, files dragged from a real drag source, the window closed as a
window manager closes it).

Builds on the window tests' harness (tests/gui/gui_harness.py).
"""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
GUI_TESTS = os.path.join(SOURCE_DIR, "tests", "gui")
BUILD_DIR = os.environ.get("TESSALINE_BUILD_DIR") or os.path.join(SOURCE_DIR, "build")
ARTIFACTS = os.environ.get("TESSALINE_ARTIFACTS") or os.path.join(SOURCE_DIR, "test-artifacts", "e2e")

# The harness takes its paths from the environment when it is imported.
os.environ.setdefault("TESSALINE_STUDIO", os.path.join(BUILD_DIR, "tessaline-studio"))
os.environ.setdefault("TESSALINE_STUDIO_AUTOMATION", os.path.join(BUILD_DIR, "tessaline-studio-automation"))
os.environ.setdefault("TESSALINE_X11_CLOSE", os.path.join(BUILD_DIR, "tests", "gui", "x11-close-window"))
os.environ.setdefault("TESSALINE_ARTIFACTS", ARTIFACTS)
sys.path.insert(0, GUI_TESTS)
import gui_harness as gui  # noqa: E402

ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"
CONTROL = "\ue009"
RECORD_EXIT = os.path.join(GUI_TESTS, "record_exit.sh")
DRAG_SOURCE = os.path.join(GUI_TESTS, "drag_source.py")
CLIPBOARD = os.path.join(GUI_TESTS, "clipboard.py")

# Everything the page shows that the suite checks, read in one go. Texts are
# textContent (what is written), not innerText (how it is laid out).
PAGE_STATE_SCRIPT = r"""
const text = (node) => node ? node.textContent : null;
const all = (selector, root = document) => [...root.querySelectorAll(selector)];
const one = (selector, root = document) => root.querySelector(selector);
const button = one('[data-testid=start-button]');
const badge = one('[data-testid=ffmpeg-badge]');
const modes = one('[role=group][aria-label="输出方式"]');
const tableRows = (table, bodyIndex) => table ? all(':scope > div', table.children[bodyIndex]).map(
    (row) => [...row.children].map((cell) => text(cell))) : null;
const multi = one('[data-testid=multi-angle-table]');
const single = one('[data-testid=segment-table]');
return {
  ffmpegBadge: badge ? {text: text(badge), title: badge.title} : null,
  error: text(one('[data-testid=error-message]')),
  highlighted: all('section[aria-label]').filter((s) => s.dataset.highlighted === 'true').map((s) => s.getAttribute('aria-label')),
  disabledZones: all('section[aria-label]').filter((s) => s.dataset.disabled === 'true').map((s) => s.getAttribute('aria-label')),
  videoPanel: text(one('section[aria-label="视频"]')),
  markerPanel: text(one('section[aria-label="打点文件"] button')),
  cards: all('[data-testid=video-card]').map((card) => {
    const format = one('[data-testid=format-badge]', card);
    return {
      letter: text(one('[data-testid=angle-letter]', card)),
      name: text(one('[data-testid=video-name]', card)),
      // length label, format badge, rotation and speed badges
      labels: [...format.parentElement.children].map((node) => text(node)),
      formatTitle: format.title,
      before: one('input[aria-label="前"]', card).value,
      after: one('input[aria-label="后"]', card).value,
      speed: text(one('[aria-label="倍速"] button[aria-pressed=true]', card)),
      filters: all('button[aria-expanded]', card).map((toggle) => text(toggle)),
      chips: all('[role=group][aria-label$="筛选"] button', card).map((chip) => [text(chip), chip.getAttribute('aria-pressed') === 'true']),
    };
  }),
  previewSummary: text(one('[data-testid=preview-summary]')),
  multiAngleHeader: multi ? all(':scope > div > div:first-child > span', multi).map(text) : null,
  // Rows are drawn only while in view; each holds its cells in one grid.
  multiAngleRows: multi ? all('[data-testid=angle-row]', multi).map(
      (row) => [...row.firstElementChild.children].map((cell) => ({text: text(cell), title: cell.firstElementChild?.title || ''}))) : null,
  segmentHeader: single ? all(':scope > div:first-child > span', single).map(text) : null,
  segmentRows: single ? all('[data-testid=segment-row]', single).map((row) => [...row.firstElementChild.children].map(text)) : null,
  warnings: all('[data-testid=warnings] [data-kind]').map((group) => ({
      kind: group.dataset.kind, title: text(one('h3', group)), lines: all('li', group).map(text)})),
  modes: modes ? all('button', modes).map((b) => ({label: text(b), title: b.title,
      pressed: b.getAttribute('aria-pressed') === 'true', disabled: b.disabled})) : null,
  startButton: button ? {text: text(button), disabled: button.disabled} : null,
  progress: one('[data-testid=progress-panel]') ? {
      text: text(one('[data-testid=progress-panel] span')),
      counter: text(one('[data-testid=progress-panel] .font-mono')),
      percent: one('[role=progressbar]').getAttribute('aria-valuenow')} : null,
  completion: text(one('[data-testid=completion-summary]')),
};
"""

# Waits until the element that `arguments[0]` (an XPath) finds keeps its place
# over two of the page's rendering updates; answers whether it did. Some of the
# page's layout follows a change only at its next rendering update (the preview
# tables measure their rows with a ResizeObserver), and under load that update
# comes late.
SETTLED_SCRIPT = r"""
const xpath = arguments[0];
const place = () => {
  const node = document.evaluate(xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
  return node ? JSON.stringify(node.getBoundingClientRect()) : null;
};
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
(async () => {
  let seen = place();
  for (let round = 0; round < 20; round++) {
    await frame();
    await frame();
    const now = place();
    if (now === seen) return done(true);
    seen = now;
  }
  done(false);
})();
"""


class StudioPage(gui.Session):
    """A WebDriver session on the automation build: what the user sees and presses."""

    def __init__(self, env):
        """`env` names in TESSALINE_EXIT_FILE where the program's exit status goes."""
        self.exit_file = env["TESSALINE_EXIT_FILE"]
        try:
            super().__init__(binary=RECORD_EXIT, env=env)
            self.window = gui.find_main_window()
            self.pid = gui.window_pid(self.window)
        except BaseException:
            if hasattr(self, "driver"):
                self.driver.kill()
                self.driver.wait(timeout=10)
            raise

    def quit(self):
        """Ends the session; once the program has ended, just the driver."""
        if self.exit_status() is None:
            super().quit()
        else:
            self.driver.terminate()
            self.driver.wait(timeout=10)

    def exit_status(self):
        """The program's exit status as text, or None while it runs."""
        return gui.read_text(self.exit_file)

    # --- reading -------------------------------------------------------------------
    def state(self):
        return self.execute(PAGE_STATE_SCRIPT)

    def wait_state(self, predicate, what, timeout=30):
        """Waits until the page state satisfies `predicate`; returns that state."""
        found = {}

        def check():
            state = self.state()
            if predicate(state):
                found["state"] = state
                return True
            found["last"] = state
            return False

        try:
            gui.wait_for(check, timeout, what, interval=0.05)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the page showed:\n{json.dumps(found.get('last'), ensure_ascii=False, indent=1)}") from None
        return found["state"]

    # --- elements ------------------------------------------------------------------
    def _session(self, path):
        return f"/session/{self.id}{path}"

    def find_all(self, xpath):
        found = self._call("POST", self._session("/elements"), {"using": "xpath", "value": xpath})
        return [element[ELEMENT_KEY] for element in found]

    def find(self, xpath, timeout=10):
        return gui.wait_for(lambda: (self.find_all(xpath) or [None])[0], timeout, f"the element {xpath}")

    def click(self, xpath):
        """Presses the element where it stays. WebDriver takes the element's
        centre from the layout of the moment and sends the mouse events after:
        a press taken before a pending layout change lands on whatever moves
        under that point (after a speed change the preview's rows grow and the
        output modes slide under the start button's old centre)."""
        self.wait_until_settled(xpath)
        self._call("POST", self._session(f"/element/{self.find(xpath)}/click"), {})

    def wait_until_settled(self, xpath):
        self.find(xpath)
        if not self.execute_async(SETTLED_SCRIPT, xpath):
            raise AssertionError(f"the element {xpath} kept moving over 40 rendering updates")

    def replace_text(self, xpath, text):
        """Clicks into the field, selects what it holds (ctrl+A) and types over
        it key by key. (WebKit's element "send keys" types at the end of the
        text and drops the selection shortcut, so the keys go as actions.)"""
        self.click(xpath)
        presses = [{"type": "keyDown", "value": CONTROL}, {"type": "keyDown", "value": "a"},
                   {"type": "keyUp", "value": "a"}, {"type": "keyUp", "value": CONTROL}]
        for key in text:
            presses += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        self._call("POST", self._session("/actions"), {"actions": [{"type": "key", "id": "keyboard", "actions": presses}]})
        self._call("DELETE", self._session("/actions"))

    def scroll_into_view(self, css):
        self.execute("document.querySelector(arguments[0])?.scrollIntoView({block: 'center'})", css)

    # --- screenshots --------------------------------------------------------------
    def screenshot(self, name, whole_screen=False):
        """The window as the user sees it (or the whole screen, dialogs included),
        once the page has drawn what it holds: the window shows a frame only
        after the page's next rendering update, which may lag under load."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name)
        time.sleep(0.3)  # transitions (200-300 ms) settle
        self.execute_async("requestAnimationFrame(() => requestAnimationFrame(() => done(true)))")
        gui.screenshot(path, "root" if whole_screen else self.window)
        return path


def button_xpath(label, within=""):
    """A button whose whole text is `label`; `within` narrows it to a part of the page."""
    return f"{within}//button[normalize-space(.)={xpath_literal(label)}]"


def card_xpath(index):
    return f"(//*[@data-testid='video-card'])[{index + 1}]"


def xpath_literal(text):
    if "'" not in text:
        return f"'{text}'"
    if '"' not in text:
        return f'"{text}"'
    parts = text.split("'")
    return "concat(" + ", \"'\", ".join(f"'{part}'" for part in parts) + ")"


# --- the desktop around the window ------------------------------------------------

# The file dialogs carry the toolkit's own title, not one of the program's:
# such a dialog is a visible dialog window of the program's other than the
# question whether to replace a file; the newest comes first.
FILE_DIALOG = None
REPLACE_QUESTION = "确认另存为"


def is_file_dialog(window):
    kind = gui.run("xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE", check=False)
    name = gui.run("xprop", "-id", str(window), "_NET_WM_NAME", check=False)
    return "_NET_WM_WINDOW_TYPE_DIALOG" in kind and f'"{REPLACE_QUESTION}"' not in name


def dialog_windows(title, pid):
    if title is not FILE_DIALOG:
        return [w for w in gui.visible_windows(f"^{title}$") if gui.window_pid(w) == pid]
    windows = gui.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False).split()
    return sorted((int(w) for w in windows if is_file_dialog(w)), reverse=True)


def wait_for_dialog(title, pid, timeout=20):
    return gui.wait_for(lambda: (dialog_windows(title, pid) or [None])[0], timeout, f"the dialog {title or 'to choose a file'}")


def focus(window):
    """Keyboard focus to the window; there is no window manager to give it."""
    def focused():
        result = subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], capture_output=True, timeout=10)
        return result.returncode == 0

    gui.wait_for(focused, 10, "the dialog to take the focus", interval=0.1)


def keys(window, *names):
    focus(window)
    gui.run("xdotool", "key", "--delay", "60", *names)


def field_text(window):
    """What the focused text field of `window` holds, copied through the
    clipboard (emptied first, so that an older copy is never read)."""
    gui.run(CLIPBOARD, "clear")
    keys(window, "ctrl+a", "ctrl+c")
    copied = {}

    def read():
        result = subprocess.run([CLIPBOARD, "read"], capture_output=True, text=True, timeout=10)
        copied["text"] = result.stdout if result.returncode == 0 else None
        return result.returncode == 0

    try:
        gui.wait_for(read, 5, "the copied field", interval=0.1)
    except AssertionError:
        return None
    return copied["text"]


def type_text(window, text, attempts=4):
    """Types `text` over what the focused field of `window` holds, reads the
    field back and types again until it holds `text`. Under load keys arrive
    late: a dialog that selects part of its proposed name once it is shown
    may then select, and so lose, what was already typed."""
    held = None
    for _ in range(attempts):
        keys(window, "ctrl+a")
        gui.run("xdotool", "type", "--delay", "40", text)
        time.sleep(0.8)  # the chooser completes what was typed before it takes Return
        held = field_text(window)
        if held == text:
            return
    raise AssertionError(f"the field holds {held!r} after {attempts} tries to type {text!r}")


def press_return_until_closed(window, title, pid, gone=lambda: False, attempts=4):
    """Return, again while the dialog stays (a Return while the chooser still
    loads the typed folder is dropped), until it closes or `gone()` says the
    next screen is up."""
    closed = lambda: window not in dialog_windows(title, pid) or gone()  # noqa: E731
    for _ in range(attempts):
        if closed():
            return
        try:
            keys(window, "Return")
            gui.wait_for(closed, 3, f"the dialog {title} to close")
            return
        except AssertionError:
            continue  # not taken yet, or closed while the key went out: looked at again above
    raise AssertionError(f"the dialog {title} did not take the typed path")


class DragSource:
    """A small GTK window that offers files as text/uri-list when dragged."""

    def __init__(self, paths, env, x=980, y=100):
        self.x, self.y = x, y
        self.process = subprocess.Popen(["/usr/bin/python3", DRAG_SOURCE, str(x), str(y), *paths],
                                        stdout=subprocess.PIPE, text=True, env=env)
        line = self.process.stdout.readline().strip()
        if line != "ready":
            self.close()
            raise AssertionError(f"the drag source did not start: {line!r}")
        time.sleep(0.5)

    def drag_to(self, target, release=True):
        """Presses on the source, moves in small steps onto `target` (screen
        coordinates) and, when `release`, lets go there."""
        start = (self.x + 120, self.y + 80)
        gui.run("xdotool", "mousemove", *map(str, start), "mousedown", "1")
        steps = 16
        for step in range(1, steps + 1):
            x = start[0] + (target[0] - start[0]) * step // steps
            y = start[1] + (target[1] - start[1]) * step // steps
            gui.run("xdotool", "mousemove", str(x), str(y))
            time.sleep(0.05)
        time.sleep(0.3)
        if release:
            self.release()

    @staticmethod
    def release():
        gui.run("xdotool", "mouseup", "1")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)
        self.process.stdout.close()
