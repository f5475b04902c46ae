#!/usr/bin/python3
"""Many runs of the program whose calls are answered after a long quiet and
in bursts, to count how often the program dies on such answers. Not run by
the tests.

Each run starts the test build under WebKitWebDriver (in a mount namespace
of its own, tests/gui/gated_tools.sh: needs root) and, round after round,
has the page probe videos whose ffprobe this tool lets run only after
--quiet seconds without a message from the page, then read a text file --burst times
one call after another (--burst-bytes each); then it closes the window and
reads how the program ended. Runs go --parallel at a time, the programs given
taking turns, so that each meets the same load; --load adds busy FFmpeg
processes for the whole time.

    xvfb-run -a -s "-screen 0 1280x1024x24" tools/stress_late_answers.py \\
        --program before=build-old/tessaline-studio-automation \\
        --program after=build/tessaline-studio-automation --runs 40 --parallel 8

Prints one line per run and a table: runs, late answers and burst answers
that reached the page, runs in which the program died, and how it ended.
"""
import argparse
import collections
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HARNESS = os.path.join(ROOT, "tests", "gui")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", action="append", required=True, metavar="NAME=PATH",
                        help="a test build of the program (tessaline-studio-automation); may be repeated")
    parser.add_argument("--runs", type=int, default=16, help="program runs per program (16)")
    parser.add_argument("--parallel", type=int, default=8, help="runs at a time (8)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of late calls per run (3)")
    parser.add_argument("--calls", type=int, default=4, help="late calls per round (4)")
    parser.add_argument("--quiet", type=float, default=12.0, help="seconds without a message before the answers (12)")
    parser.add_argument("--load", type=int, default=0, help="busy single-threaded FFmpeg processes meanwhile (0)")
    parser.add_argument("--burst", type=int, default=0, help="answers one after another per round (0)")
    parser.add_argument("--burst-bytes", type=int, default=2048, help="bytes of each burst answer (2048)")
    arguments = parser.parse_args()
    programs = []
    for entry in arguments.program:
        name, _, path = entry.partition("=")
        if not path:
            name, path = os.path.basename(entry), entry
        programs.append((name, os.path.abspath(path)))
    arguments.programs = programs
    return arguments


def prepare_harness():
    # The harness reads these when it is imported.
    os.environ.setdefault("TESSALINE_STUDIO", "unused")
    os.environ.setdefault("TESSALINE_STUDIO_AUTOMATION", "unused")
    os.environ.setdefault("TESSALINE_X11_CLOSE", "unused")
    os.environ.setdefault("TESSALINE_ARTIFACTS", os.path.join(tempfile.gettempdir(), "tessaline-stress-artifacts"))
    os.environ["NO_AT_BRIDGE"] = "1"
    sys.path.insert(0, HARNESS)


def make_source(folder):
    source = os.path.join(folder, "source.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "2",
                    "-c:v", "libx264", "-preset", "ultrafast", "-movflags", "+faststart", source], check=True)
    with open(source, "rb") as file:
        return file.read()


Outcome = collections.namedtuple("Outcome", "program run answered asked burst_answered burst_asked status")


def burst(session, path, count, expected):
    """Reads `path` `count` times, one call after another: how many answers
    were right (the program may die meanwhile)."""
    session.execute("""
        window.__burst = {right: 0, done: false};
        (async () => {
          for (let i = 0; i < arguments[1]; i += 1) {
            const value = await window.__TESSALINE_IPC__.invoke('read_file_text', {filePath: arguments[0]});
            if (value === arguments[2]) window.__burst.right += 1;
          }
        })().finally(() => { window.__burst.done = true; });
        return null;""", path, count, expected)
    deadline = time.monotonic() + 300
    state = {"right": 0}
    while time.monotonic() < deadline:
        state = session.execute("return window.__burst")
        if state["done"]:
            break
        time.sleep(0.5)
    return state["right"]


def one_run(gui, program, run, arguments, content):
    with tempfile.TemporaryDirectory(prefix="tessaline-stress-") as folder:
        exit_file = os.path.join(folder, "exit-status")
        gate = os.path.join(folder, "gate")
        env = gui.program_env(TESSALINE_EXIT_FILE=exit_file, TESSALINE_STUDIO_AUTOMATION=program,
                              TESSALINE_GATED_TOOLS="ffprobe", TESSALINE_TOOL_GATE=gate)
        source = os.path.join(folder, "source.mp4")
        with open(source, "wb") as file:
            file.write(content)
        answered = asked = burst_answered = burst_asked = 0
        text = ("片段 clip ⚽\n" * arguments.burst_bytes).encode()[:arguments.burst_bytes].decode(errors="ignore")
        text_path = os.path.join(folder, "answer.txt")
        with open(text_path, "w", encoding="utf-8") as file:
            file.write(text)
        session = None
        try:
            os.mkfifo(gate)
            session = gui.Session(binary=os.path.join(HARNESS, "gated_tools.sh"), env=env)
            for round_number in range(arguments.rounds):
                sources = [os.path.join(folder, f"{round_number}-{i}.mp4") for i in range(arguments.calls)]
                for path in sources:
                    os.link(source, path)
                feeder = gui.FifoFeeder(gate, b"go\n", make=False)
                try:
                    session.execute("""
                        window.__late = [];
                        for (const path of arguments[0]) {
                          window.__TESSALINE_IPC__.invoke('ffmpeg_probe', {videoPath: path}).then(
                            (value) => window.__late.push(value.width), (error) => window.__late.push(error));
                        }
                        return null;""", sources)
                    asked += len(sources)
                    time.sleep(arguments.quiet)
                    feeder.feed()
                    deadline = time.monotonic() + 60
                    late = []
                    while time.monotonic() < deadline and not os.path.exists(exit_file):
                        late = session.execute("return window.__late")
                        if len(late) == len(sources):
                            break
                        time.sleep(0.2)
                    answered += sum(1 for value in late if value == 320)
                    if arguments.burst and not os.path.exists(exit_file):
                        burst_asked += arguments.burst
                        burst_answered += burst(session, text_path, arguments.burst, text)
                finally:
                    feeder.stop()
                if os.path.exists(exit_file):
                    break
        except Exception as failure:  # a session that dies with its program says little more
            if not os.path.exists(exit_file):
                print(f"  {os.path.basename(program)} run {run}: {type(failure).__name__}: {str(failure)[:200]}",
                      flush=True)
        finally:
            if session is not None:
                session.quit()
        deadline = time.monotonic() + 15
        while not os.path.exists(exit_file) and time.monotonic() < deadline:
            time.sleep(0.1)
        status = open(exit_file).read().strip() if os.path.exists(exit_file) else "no exit status"
        return Outcome(program, run, answered, asked, burst_answered, burst_asked, status)


def start_load(count):
    return [subprocess.Popen(["ffmpeg", "-v", "quiet", "-threads", "1", "-f", "lavfi", "-i",
                              "testsrc2=size=1280x720:rate=60", "-c:v", "libx264", "-threads", "1", "-preset",
                              "medium", "-f", "null", "-"], stdin=subprocess.DEVNULL)
            for _ in range(count)]


def main():
    arguments = parse_arguments()
    prepare_harness()
    import gui_harness as gui  # noqa: E402 (needs the environment above)

    with tempfile.TemporaryDirectory(prefix="tessaline-stress-source-") as folder:
        content = make_source(folder)
    load = start_load(arguments.load)
    names = dict((path, name) for name, path in arguments.programs)
    jobs = [(path, run) for run in range(arguments.runs) for _, path in arguments.programs]
    outcomes = []
    lock = threading.Lock()
    started = time.monotonic()
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.parallel) as pool:
            futures = [pool.submit(one_run, gui, path, run, arguments, content) for path, run in jobs]
            for future in concurrent.futures.as_completed(futures):
                outcome = future.result()
                with lock:
                    outcomes.append(outcome)
                print(f"{names[outcome.program]:>8} run {outcome.run:3}: {outcome.answered:2}/{outcome.asked:2} "
                      f"late answers, {outcome.burst_answered}/{outcome.burst_asked} burst answers, "
                      f"ended with {outcome.status}", flush=True)
    finally:
        for process in load:
            process.kill()
            process.wait()

    print(f"\n{len(jobs)} runs in {time.monotonic() - started:.0f} s, {arguments.parallel} at a time, "
          f"{arguments.rounds} rounds of {arguments.calls} calls answered after {arguments.quiet:g} s of quiet, "
          f"and {arguments.burst} answers of {arguments.burst_bytes} bytes one after another, "
          f"{arguments.load} busy FFmpeg processes beside")
    print(f"{'program':>8} {'runs':>5} {'late answers':>13} {'burst answers':>15} {'runs died':>10}  endings")
    for name, path in arguments.programs:
        mine = [o for o in outcomes if o.program == path]
        died = [o for o in mine if o.status != "0"]
        endings = collections.Counter(o.status for o in mine)
        print(f"{name:>8} {len(mine):5} {sum(o.answered for o in mine):6}/{sum(o.asked for o in mine):<6} "
              f"{sum(o.burst_answered for o in mine):7}/{sum(o.burst_asked for o in mine):<7} "
              f"{len(died):10}  " + ", ".join(f"{status}: {count}" for status, count in sorted(endings.items())))


if __name__ == "__main__":
    main()
