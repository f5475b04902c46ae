"""Helpers for the window tests: the X server's view of windows, the
program's processes, screenshots and a small WebDriver client.

The tests run under xvfb-run; CMake passes the paths below in the
environment.
"""
import errno
import http.server
import json
import os
import re
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

PROGRAM = os.environ["TESSALINE_STUDIO"]
AUTOMATION_PROGRAM = os.environ["TESSALINE_STUDIO_AUTOMATION"]
CLOSE_TOOL = os.environ["TESSALINE_X11_CLOSE"]
ARTIFACTS = os.environ["TESSALINE_ARTIFACTS"]
HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = "Tessaline Studio"


def run(*args, check=True):
    return subprocess.run(args, capture_output=True, text=True, check=check).stdout


def wait_for(predicate, timeout, what, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def read_text(path):
    """The file's text without surrounding blanks, or None while it does not exist."""
    try:
        with open(path, encoding="utf-8") as file:
            return file.read().strip()
    except FileNotFoundError:
        return None


def program_env(**extra):
    env = dict(os.environ)
    env["NO_AT_BRIDGE"] = "1"
    env.update(extra)
    return env


# --- windows as the X server sees them ---------------------------------------------

def visible_windows(name=None):
    args = ["xdotool", "search", "--onlyvisible"]
    args += ["--name", name] if name else ["--name", "."]
    out = run(*args, check=False)
    return [int(line) for line in out.split()]


def window_pid(window):
    out = run("xprop", "-id", str(window), "_NET_WM_PID", check=False)
    match = re.search(r"= (\d+)", out)
    return int(match.group(1)) if match else None


def find_main_window(pid=None, timeout=30):
    def found():
        for window in visible_windows(f"^{TITLE}$"):
            if pid is None or window_pid(window) == pid:
                return window
        return None

    return wait_for(found, timeout, "the main window")


def geometry(window):
    out = run("xwininfo", "-id", str(window))
    value = lambda label: int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))  # noqa: E731
    return {"x": value("Absolute upper-left X"), "y": value("Absolute upper-left Y"),
            "width": value("Width"), "height": value("Height")}


def title(window):
    out = run("xprop", "-id", str(window), "_NET_WM_NAME")
    return json.loads(out.split("=", 1)[1].strip())


def minimum_size(window):
    out = run("xprop", "-id", str(window), "WM_NORMAL_HINTS")
    match = re.search(r"program specified minimum size: (\d+) by (\d+)", out)
    return (int(match.group(1)), int(match.group(2))) if match else None


def maximum_size(window):
    out = run("xprop", "-id", str(window), "WM_NORMAL_HINTS")
    match = re.search(r"program specified maximum size: (\d+) by (\d+)", out)
    return (int(match.group(1)), int(match.group(2))) if match else None


def icon_argb(window):
    """The window's _NET_WM_ICON: (width, height, [ARGB pixels])."""
    out = run("xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON")
    numbers = [int(n) for n in out.split("=", 1)[1].replace(",", " ").split()]
    width, height = numbers[0], numbers[1]
    return width, height, numbers[2:2 + width * height]


def close_window(window):
    """WM_DELETE_WINDOW, as a window manager sends it when the user closes."""
    run(CLOSE_TOOL, str(window))


# --- screenshots ---------------------------------------------------------------------

def artifact(name):
    os.makedirs(ARTIFACTS, exist_ok=True)
    return os.path.join(ARTIFACTS, name)


def screenshot(path, window="root"):
    run("import", "-window", str(window), path)
    return path


def colour_count(path, crop=None):
    args = ["convert", path]
    if crop:
        args += ["-crop", "{width}x{height}+{x}+{y}".format(**crop), "+repage"]
    args += ["-format", "%k", "info:"]
    return int(run(*args))


def crop(path, box, out):
    """Cuts `box` ({x, y, width, height}) out of the picture at `path`."""
    run("convert", path, "-crop", "{width}x{height}+{x}+{y}".format(**box), "+repage", out)
    return out


def differing_pixels(first, second):
    """How many pixels of two pictures of one size differ beyond a little
    rounding."""
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "5%", first, second, "null:"],
                            capture_output=True, text=True)
    if result.returncode not in (0, 1):
        raise AssertionError(f"compare failed: {result.stderr}")
    return int(float(result.stderr.split()[0]))


# --- the program --------------------------------------------------------------------

def web_processes(pid):
    """The WebKit web processes that the program `pid` started."""
    out = run("pgrep", "-P", str(pid), "-x", "WebKitWebProces", check=False)  # the name as the kernel cuts it
    return [int(child) for child in out.split()]


def descendants(pid):
    """Every process below `pid`, however deep: [(pid, name)]."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                fields = stat.read()
        except OSError:
            continue  # ended meanwhile
        name = fields[fields.index("(") + 1:fields.rindex(")")]
        parent = int(fields[fields.rindex(")") + 2:].split()[1])
        parents[int(entry)] = (parent, name)
    found, frontier = [], [pid]
    while frontier:
        current = frontier.pop()
        for child, (parent, name) in parents.items():
            if parent == current:
                found.append((child, name))
                frontier.append(child)
    return found


def environment_of(pid):
    """The environment that the process `pid` was started with, as bytes."""
    with open(f"/proc/{pid}/environ", "rb") as environ:
        return environ.read()


class Program:
    """The program started by the test, with its exit status."""

    def __init__(self, path=PROGRAM, args=(), env=None):
        self.process = subprocess.Popen([path, *args], env=env or program_env(),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    @property
    def pid(self):
        return self.process.pid

    def wait(self, timeout):
        return self.process.wait(timeout=timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


# --- WebDriver ----------------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(AssertionError):
    pass


class Session:
    """A WebKitWebDriver session on the automation build of the program."""

    def __init__(self, binary=AUTOMATION_PROGRAM, env=None):
        self.port = free_port()
        # The driver's output carries the program's and WebKit's messages:
        # kept as an artefact, since a lost session says little by itself.
        self.log_path = artifact(f"webdriver-{self.port}.log")
        with open(self.log_path, "wb") as log:
            self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"],
                                           env=env or program_env(),
                                           stdout=log, stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_for(self._driver_up, 20, "WebKitWebDriver")
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": []}}}}
        # Without automation in the program a new session hangs: time-out.
        self.id = self._call("POST", "/session", capabilities, timeout=60)["sessionId"]
        wait_for(lambda: self.execute(
            "return document.readyState === 'complete' && !!window.__TESSALINE_IPC__"), 30, "the page")

    def log_tail(self, lines=40):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                return "".join(log.readlines()[-lines:])
        except OSError:
            return ""

    def _driver_up(self):
        try:
            urllib.request.urlopen(self.base + "/status", timeout=1).close()
            return True
        except OSError:
            return False

    def _call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as failure:
            raise WebDriverError(f"{method} {path}: {failure.read().decode()}\n"
                                 f"--- end of {self.log_path} ---\n{self.log_tail()}") from None

    def execute(self, script, *args):
        return self._call("POST", f"/session/{self.id}/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """`script` ends by calling `done(value)`."""
        body = "const done = arguments[arguments.length - 1];\n" + script
        return self._call("POST", f"/session/{self.id}/execute/async", {"script": body, "args": list(args)})

    def invoke(self, cmd, args=None):
        """Calls a command through the page's bridge: {"value": …} or {"error": …}."""
        return self.execute_async(
            "window.__TESSALINE_IPC__.invoke(arguments[0], arguments[1]).then("
            "  (value) => done({value: value === undefined ? '<undefined>' : value}),"
            "  (error) => done({error, type: typeof error}));",
            cmd, {} if args is None else args)

    def url(self):
        return self._call("GET", f"/session/{self.id}/url")

    def navigate(self, url):
        self._call("POST", f"/session/{self.id}/url", {"url": url})

    def quit(self):
        try:
            self._call("DELETE", f"/session/{self.id}", timeout=20)
        except (OSError, WebDriverError):
            pass
        self.driver.terminate()
        try:
            self.driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.driver.kill()


def temporary_folder():
    return tempfile.TemporaryDirectory(prefix="tessaline-gui-")


# --- inputs that the test feeds when it chooses -------------------------------------

class FifoFeeder:
    """A named pipe that a command's child blocks on until the test feeds it:
    from feed() on, every reader that opens it gets `content` (ffprobe and
    FFmpeg may open a source more than once). With `make` false, the pipe
    exists already."""

    def __init__(self, path, content, make=True):
        self.path = path
        self.content = content
        if make:
            os.mkfifo(path)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def feed(self):
        self._thread.start()

    def stop(self):
        self._stop.set()
        if self._thread.is_alive():
            self._thread.join(timeout=5)

    def _serve(self):
        while not self._stop.is_set():
            try:
                fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as failure:
                if failure.errno != errno.ENXIO:  # ENXIO: no reader yet
                    raise
                time.sleep(0.02)
                continue
            os.set_blocking(fd, True)
            try:
                os.write(fd, self.content)
            except BrokenPipeError:
                pass  # the reader had enough
            finally:
                os.close(fd)


class PageServer:
    """A local web server that answers every request with `html` and counts
    the requests: an address outside the program that a page may try."""

    def __init__(self, html):
        body = html.encode()
        self.requests = []
        requests = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 (the server's name)
                requests.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_POST = do_GET  # noqa: N815

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
