#!/usr/bin/python3
"""WebKit's painting settings side by side, under Xvfb (software GL): how
often the web process dies, how long the window takes to show the page, and
how smoothly a painted list scrolls. A measurement, never a verdict.

    xvfb-run -a -s "-screen 0 1280x1024x24" rendering_benchmark.py OUT.jsonl ROUNDS SECONDS
    rendering_benchmark.py --summary OUT.jsonl...

Each round tries every setting once, in a rotated order, so that the load
of the machine falls on all of them alike: first the program alone (first
paint: start to a drawn page in the window), then the test build driven by
WebKitWebDriver scrolling a long painted list for SECONDS (frame times).
A crash is the program's own line about its web process, read from the
driver's log.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import studio  # noqa: E402,F401  (sets the harness's paths)
from studio import gui  # noqa: E402

SETTINGS = {
    "default": {},
    "cpu-rendering": {"WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1"},
    "no-gpu-painting-threads": {"WEBKIT_SKIA_GPU_PAINTING_THREADS": "0"},
}
CRASH_LINE = "the web process of the window"

# A full-window scroller over the page with rows that take real painting
# (text, gradients, shadows, rounded corners), scrolled a step each frame.
SCROLL_SCRIPT = r"""
const seconds = arguments[0];
const done = arguments[arguments.length - 1];
const box = document.createElement('div');
box.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:99999;background:#f4f4f5';
for (let i = 0; i < 600; i++) {
  const row = document.createElement('div');
  row.style.cssText = `margin:8px;padding:12px;border-radius:10px;box-shadow:0 2px 8px rgba(0,0,0,.3);` +
    `background:linear-gradient(90deg,hsl(${i * 7 % 360},70%,80%),hsl(${i * 13 % 360},70%,60%))`;
  row.textContent = `${i} 射门 进球 犯规 主机位 A 侧机位 B 00:0${i % 10}.5 — clip_${i}.mp4 高光合集`;
  box.appendChild(row);
}
document.body.appendChild(box);
const frames = [];
let last = null;
const end = performance.now() + seconds * 1000;
const step = (now) => {
  if (last !== null) frames.push(now - last);
  last = now;
  box.scrollTop = (box.scrollTop + 37) % (box.scrollHeight - box.clientHeight);
  if (now < end) requestAnimationFrame(step); else done(frames);
};
requestAnimationFrame(step);
"""


def first_paint(env):
    """Seconds from the program's start until its window shows the page."""
    program = subprocess.Popen([gui.PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    started = time.monotonic()
    try:
        window = gui.find_main_window(program.pid)
        shot = os.path.join(tempfile.gettempdir(), f"first-paint-{os.getpid()}.png")
        gui.wait_for(lambda: gui.colour_count(gui.screenshot(shot, window)) > 16, 60, "the page", interval=0.02)
        return time.monotonic() - started
    finally:
        program.kill()
        program.wait()
        program.stderr.close()


def scrolling(env, seconds):
    """Frame times (ms) while scrolling, and whether the web process died."""
    session = gui.Session(env=env)
    try:
        frames = session._call("POST", f"/session/{session.id}/execute/async",
                               {"script": SCROLL_SCRIPT, "args": [seconds]}, timeout=seconds + 60)
        failure = None
    except Exception as error:  # a lost session is what a crash looks like here
        frames, failure = [], str(error).splitlines()[0]
    finally:
        session.quit()
    with open(session.log_path, encoding="utf-8", errors="replace") as log:
        crashes = sum(CRASH_LINE in line for line in log)
    os.remove(session.log_path)
    return frames, crashes, failure


def trial(name, seconds, home):
    env = gui.program_env(HOME=home, XDG_CACHE_HOME=f"{home}/.cache", **SETTINGS[name])
    row = {"setting": name, "load": os.getloadavg()[0]}
    try:
        row["first_paint"] = first_paint(env)
    except Exception as error:
        row["first_paint_failure"] = str(error).splitlines()[0]
    frames, row["crashes"], row["failure"] = scrolling(env, seconds)
    if frames:
        ordered = sorted(frames)
        row.update(frames=len(frames), mean_ms=statistics.fmean(frames), p95_ms=ordered[int(len(ordered) * 0.95)])
    return row


def measure(out, rounds, seconds):
    home = tempfile.mkdtemp(prefix="tessaline-bench-")
    names = list(SETTINGS)
    try:
        for number in range(rounds):
            shift = number % len(names)
            for name in names[shift:] + names[:shift]:
                row = trial(name, seconds, home)
                with open(out, "a", encoding="utf-8") as file:
                    file.write(json.dumps(row) + "\n")
                print(json.dumps(row), flush=True)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def summary(paths):
    rows = [json.loads(line) for path in paths for line in open(path, encoding="utf-8") if line.strip()]
    print("setting | trials | web process crashes | lost sessions | first paint median / p90 (s) | "
          "scrolling: frames/s, mean / p95 frame (ms) | load (mean)")
    for name in SETTINGS:
        mine = [r for r in rows if r["setting"] == name]
        if not mine:
            continue
        paints = sorted(r["first_paint"] for r in mine if "first_paint" in r)
        scrolled = [r for r in mine if "frames" in r]
        mean_ms = statistics.fmean(r["mean_ms"] for r in scrolled) if scrolled else float("nan")
        p95 = statistics.fmean(r["p95_ms"] for r in scrolled) if scrolled else float("nan")
        print(f"{name} | {len(mine)} | {sum(r['crashes'] for r in mine)} | {sum(1 for r in mine if r['failure'])} | "
              f"{statistics.median(paints):.2f} / {paints[int(len(paints) * 0.9)]:.2f} | "
              f"{1000 / mean_ms:.1f}, {mean_ms:.1f} / {p95:.1f} | {statistics.fmean(r['load'] for r in mine):.1f}")


if __name__ == "__main__":
    if sys.argv[1] == "--summary":
        summary(sys.argv[2:])
    else:
        measure(sys.argv[1], int(sys.argv[2]), float(sys.argv[3]))
