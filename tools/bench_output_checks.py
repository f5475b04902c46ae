#!/usr/bin/env python3
"""Times what the program adds to FFmpeg's own work when it writes outputs.

Prints figures and checks nothing. Side by side, in one run:
  (a) a one-video run: 20 stream-copy clips of 12 s of a 1080p source with
      B-frames, one call at a time as the page makes them, then their
      compilation, through tessaline-invoke, against the same FFmpeg command
      lines run directly without any check;
  (b) the merge of those 20 clips through tessaline-invoke against the
      direct FFmpeg line, once with the runner's own start included, and
      once as a call to a runner that is already up, as in the program;
  (c) how long the runner takes to start and answer a first call;
  (d) 12 stream copies of 3 s of a 4K HEVC source (a phone's), one call at
      a time, against the same FFmpeg lines;
  (e) 20 stream copies of 3 s of that source and their compilation;
  (g) a compilation of 60 stream copies of 30 s of a long small-frame
      source, and (h) one stream copy of 10 minutes of it, against a pure
      copy ("-c copy" for every clip and for the merge), each through a
      runner started for it; (g') the clips of (g) and (m') their merge,
      and (h') the copy of (h), as calls to a runner that is up, has checked
      FFmpeg and has probed the source, as the page does when a video is
      added: what a user waits for;
  (f) with a display (run it under xvfb-run): the program's start until its
      window shows the page, against a bare WebKitGTK window showing the
      same built page, served here over local HTTP (tools/bench_bare_window.c,
      compiled here). The program is the tessaline-studio beside each INVOKE.
  (i) a 4K PQ phone angle (HEVC 10-bit) normalised to a 1080p target: the
      tone-mapping chain run at 4K and then scaled, against the same chain
      with the picture scaled first, and each INVOKE's normalised clip.

Usage: tools/bench_output_checks.py [--rounds N] [--source-seconds S] [--hevc-seconds S] [--long-seconds S]
       [--long-rounds N] [--runs a,b,...] [LABEL=]INVOKE ...
Each INVOKE is a tessaline-invoke build (default build/tessaline-invoke), so
that two builds can be measured against the same direct lines.
"""
import argparse
import functools
import http.server
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CLIPS = 20
CLIP_SECONDS = 12
HEVC_CLIP_SECONDS = 3
LONG_CLIPS = 60
LONG_CLIP_SECONDS = 30
LONG_COPY_SECONDS = 600
# The runs of the long source: a runner started for each, and one that is up.
LONG_RUNS = ("g", "g'", "h", "h'")
HERE = os.path.dirname(os.path.abspath(__file__))


def clip_time(seconds):
    whole = int(seconds)
    millis = round((seconds - whole) * 1000)
    return f"{whole // 3600:02d}:{whole % 3600 // 60:02d}:{whole % 60:02d}.{millis:03d}"


def make_source(path, seconds):
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-f", "lavfi",
         "-i", "sine=frequency=440:sample_rate=48000", "-t", str(seconds), "-c:v", "libx264", "-preset",
         "superfast", "-bf", "3", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac", "-threads", "3",
         "file:" + path],
        check=True)


def make_hevc_source(path, seconds):
    """4K HEVC at 30 fps with a keyframe a second and AAC sound, as phones
    record it. Two seconds are encoded with the fastest preset and repeated
    by stream copy, which keeps the making short."""
    piece = path + ".piece.mp4"
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30", "-f", "lavfi",
         "-i", "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "libx265", "-preset", "ultrafast",
         "-x265-params", "log-level=error:keyint=30:min-keyint=30", "-tag:v", "hvc1", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "file:" + piece],
        check=True)
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-stream_loop", "-1", "-i", "file:" + piece, "-t", str(seconds), "-c", "copy",
         "file:" + path],
        check=True)
    os.remove(piece)


def make_long_source(path, seconds):
    """320x180 H.264 with B-frames and AAC, as a camera writes it: ten
    seconds encoded and repeated by stream copy, which keeps the making short."""
    piece = path + ".piece.mp4"
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30", "-f", "lavfi",
         "-i", "sine=frequency=440:sample_rate=48000", "-t", "10", "-c:v", "libx264", "-preset", "superfast",
         "-bf", "2", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac", "file:" + piece],
        check=True)
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-stream_loop", "-1", "-i", "file:" + piece, "-t", str(seconds), "-c", "copy",
         "file:" + path],
        check=True)
    os.remove(piece)


def spans(source_seconds, clips=CLIPS, clip_seconds=CLIP_SECONDS):
    # Spread over the source; spans overlap when it is shorter than the clips.
    step = (source_seconds - clip_seconds) / (clips - 1) if clips > 1 else 0
    return [(clip_time(i * step), clip_time(clip_seconds)) for i in range(clips)]


def clip_paths(folder, clips=CLIPS):
    return [os.path.join(folder, f"clip_{i}.mp4") for i in range(clips)]


def fresh_folder(root, name):
    folder = os.path.join(root, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def run_tool(args):
    subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, check=True)


def direct_merge(clips, output):
    listing = output + ".list.txt"
    with open(listing, "w", encoding="utf-8") as out:
        out.write("\n".join("file 'file:" + clip.replace("'", "'\\''") + "'" for clip in clips))
    # As the program merges: the picture copied, the sound re-encoded at the joins' timestamps.
    run_tool(["ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i", "file:" + listing, "-c", "copy", "-c:a", "aac",
              "-af", "aresample=async=1:min_hard_comp=0.005:first_pts=0,"
              "aformat=channel_layouts=mono|stereo|3.0|4.0|5.0|5.1|7.1(wide)",
              "file:" + output])


def direct_run(source, folder, source_seconds, clips=CLIPS, clip_seconds=CLIP_SECONDS, merge=True):
    for (start, duration), clip in zip(spans(source_seconds, clips, clip_seconds), clip_paths(folder, clips)):
        # As the program cuts: the picture copied, and the sound, which covers the span.
        run_tool(["ffmpeg", "-y", "-ss", start, "-i", "file:" + source, "-t", duration, "-c", "copy",
                  "-avoid_negative_ts", "make_zero", "file:" + clip])
    if merge:
        direct_merge(clip_paths(folder, clips), os.path.join(folder, "highlight.mp4"))


def pure_copy_clips(source, folder, source_seconds, clips, clip_seconds):
    for (start, duration), clip in zip(spans(source_seconds, clips, clip_seconds), clip_paths(folder, clips)):
        run_tool(["ffmpeg", "-y", "-ss", start, "-i", "file:" + source, "-t", duration, "-c", "copy",
                  "-avoid_negative_ts", "make_zero", "file:" + clip])


def pure_copy_merge(folder, clips):
    listing = os.path.join(folder, "list.txt")
    with open(listing, "w", encoding="utf-8") as out:
        out.write("\n".join("file 'file:" + clip + "'" for clip in clip_paths(folder, clips)))
    run_tool(["ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i", "file:" + listing, "-c", "copy",
              "file:" + os.path.join(folder, "highlight.mp4")])


def pure_copy_run(source, folder, source_seconds, clips, clip_seconds, merge):
    """The same spans and compilation as the program makes, every stream copied."""
    pure_copy_clips(source, folder, source_seconds, clips, clip_seconds)
    if merge:
        pure_copy_merge(folder, clips)


class Invoke:
    """One tessaline-invoke process, answering one call at a time."""

    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.next_id = 0

    def answer(self, cmd, args):
        self.next_id += 1
        self.process.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def call(self, cmd, args):
        answer = self.answer(cmd, args)
        if not answer.get("ok"):
            sys.exit(f"{cmd} failed: {answer.get('error')}")

    def up(self):
        """Waits for the answer to a first call (a name no command has)."""
        self.answer("no_such_command", {})

    def cpu_seconds(self):
        """CPU time of the runner and of the children it has waited for."""
        with open(f"/proc/{self.process.pid}/stat", encoding="ascii") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return sum(int(tick) for tick in fields[11:15]) / os.sysconf("SC_CLK_TCK")

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def invoke_run(invoke_path, source, folder, source_seconds, clips=CLIPS, clip_seconds=CLIP_SECONDS, merge=True):
    invoke = Invoke(invoke_path)
    for (start, duration), clip in zip(spans(source_seconds, clips, clip_seconds), clip_paths(folder, clips)):
        invoke.call("ffmpeg_clip",
                    {"videoPath": source, "outputPath": clip, "startTime": start, "duration": duration})
    if merge:
        invoke.call("ffmpeg_merge",
                    {"clipPaths": clip_paths(folder, clips), "outputPath": os.path.join(folder, "highlight.mp4")})
    invoke.close()


def invoke_run_of_probed_source(invoke_path, source, folder, source_seconds, clips, clip_seconds, merge):
    """Wall and CPU time of the clip calls, and of the merge call, to a runner
    that has checked FFmpeg and probed the source first."""
    invoke = Invoke(invoke_path)
    invoke.call("check_ffmpeg", {})
    invoke.call("ffmpeg_probe", {"videoPath": source})

    def calls(make):
        os.sync()
        cpu_before = invoke.cpu_seconds()
        start = time.monotonic()
        make()
        return time.monotonic() - start, invoke.cpu_seconds() - cpu_before

    def make_clips():
        for (span_start, duration), clip in zip(spans(source_seconds, clips, clip_seconds),
                                                clip_paths(folder, clips)):
            invoke.call("ffmpeg_clip",
                        {"videoPath": source, "outputPath": clip, "startTime": span_start, "duration": duration})

    parts = [calls(make_clips)]
    if merge:
        parts.append(calls(lambda: invoke.call("ffmpeg_merge", {"clipPaths": clip_paths(folder, clips),
                                                                "outputPath": os.path.join(folder, "highlight.mp4")})))
    invoke.close()
    return parts


def invoke_merge(invoke_path, clips, output):
    invoke = Invoke(invoke_path)
    invoke.call("ffmpeg_merge", {"clipPaths": clips, "outputPath": output})
    invoke.close()


def merge_call_in_running_invoke(invoke_path, clips, output):
    """Wall and CPU time of the merge call alone, to a runner that is up."""
    invoke = Invoke(invoke_path)
    invoke.up()
    os.sync()
    cpu_before = invoke.cpu_seconds()
    start = time.monotonic()
    invoke.call("ffmpeg_merge", {"clipPaths": clips, "outputPath": output})
    wall = time.monotonic() - start
    cpu = invoke.cpu_seconds() - cpu_before
    invoke.close()
    return wall, cpu


def invoke_start(invoke_path):
    invoke = Invoke(invoke_path)
    invoke.up()
    invoke.close()


def compile_bare_window(folder):
    path = os.path.join(folder, "bench_bare_window")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], capture_output=True, text=True,
                           check=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", path, os.path.join(HERE, "bench_bare_window.c"), *flags], check=True)
    return path


def serve_folder(folder):
    """An HTTP server of the folder on a free local port, in a thread."""
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def window_of(pid, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                               text=True).stdout.split()
        if found:
            return found[-1]
        time.sleep(0.005)
    raise RuntimeError(f"no window of process {pid}")


def painted(window, shot):
    """Whether the window shows more than a blank page's few colours."""
    if subprocess.run(["import", "-window", window, shot], capture_output=True).returncode != 0:
        return False
    colours = subprocess.run(["convert", shot, "-format", "%k", "info:"], capture_output=True, text=True).stdout
    return colours.strip().isdigit() and int(colours) > 16


def first_paint(args, home, shot, timeout=60):
    """Seconds from the start of `args` until its window shows the page, and
    how many shared libraries its process has mapped by then."""
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"), NO_AT_BRIDGE="1")
    started = time.monotonic()
    program = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = window_of(program.pid)
        while time.monotonic() - started < timeout:
            if painted(window, shot):
                return time.monotonic() - started, shared_libraries(program.pid)
        raise RuntimeError(f"{args[0]} showed no page")
    finally:
        program.kill()
        program.wait()


def program_size(program, home, shot):
    """The width and height of the program's window."""
    process = subprocess.Popen([program], env=dict(os.environ, HOME=home, NO_AT_BRIDGE="1"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = window_of(process.pid)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                                  text=True, check=True).stdout
        values = dict(line.split("=") for line in geometry.split())
        return values["WIDTH"], values["HEIGHT"]
    finally:
        process.kill()
        process.wait()


def shared_libraries(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8") as maps:
        return len({line.split()[-1] for line in maps if ".so" in line.split()[-1]})


def timed(action):
    """Wall time and the CPU time of the processes it ran, in seconds."""
    # Every side starts with nothing of the others' left to write back.
    os.sync()
    cpu_before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    action()
    wall = time.monotonic() - start
    cpu_after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (cpu_after.ru_utime - cpu_before.ru_utime) + (cpu_after.ru_stime - cpu_before.ru_stime)
    return wall, cpu


HDR_SECONDS = 1
TONE_MAP = ("zscale=tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
            "tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p")
FIT_W = "if(gt(dar,1920/1080),1920,2*round(1080*dar/2))"
FIT_H = "if(gt(dar,1920/1080),2*round(1920/dar/2),1080)"
FIT = f"scale=w='{FIT_W}':h='{FIT_H}':flags=lanczos"
FIT_AFTER = "pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1,fps=30/1"
HDR_CHAINS = {
    "tone-map, then scale": f"{TONE_MAP},{FIT},{FIT_AFTER}",
    "scale, then tone-map": f"scale=w='min(iw,{FIT_W})':h='min(ih,{FIT_H})':flags=lanczos,{TONE_MAP},{FIT},{FIT_AFTER}",
}


def make_pq_source(path, seconds):
    """4K HEVC 10-bit labelled PQ BT.2020, as a phone's HDR angle."""
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30", "-f", "lavfi",
         "-i", "sine=frequency=440:sample_rate=48000", "-t", str(seconds), "-c:v", "libx265", "-preset",
         "ultrafast", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020",
         "-color_trc", "smpte2084", "-colorspace", "bt2020nc", "-color_range", "tv", "-c:a", "aac",
         "file:" + path],
        check=True)


def direct_normalise(source, chain, output):
    run_tool(["ffmpeg", "-v", "error", "-y", "-i", "file:" + source, "-vf", chain, "-c:v", "libx264", "-preset",
              "fast", "-crf", "20", "-pix_fmt", "yuv420p", "-c:a", "aac", "file:" + output])


def invoke_normalise(invoke_path, source, output):
    call = {"id": 1, "cmd": "ffmpeg_clip_v2",
            "args": {"videoPath": source, "outputPath": output, "startTime": "00:00:00.000",
                     "duration": clip_time(HDR_SECONDS), "playbackSpeed": 1,
                     "target": {"width": 1920, "height": 1080, "fpsNum": 30, "fpsDen": 1, "ensureAudio": True}}}
    answer = subprocess.run([invoke_path], input=json.dumps(call) + "\n", capture_output=True, text=True, check=True)
    if '"ok":true' not in answer.stdout.replace(" ", ""):
        raise RuntimeError(answer.stdout + answer.stderr)


def bench_hdr_order(root, builds, rounds):
    """(i): CPU seconds per second of 4K PQ, old order against new, side by side."""
    source = os.path.join(root, "pq.mp4")
    make_pq_source(source, HDR_SECONDS)
    output = os.path.join(root, "normalised.mp4")
    actions = {label: functools.partial(direct_normalise, source, chain, output) for label, chain in HDR_CHAINS.items()}
    actions.update({label: functools.partial(invoke_normalise, path, source, output) for label, path in builds})
    times = {label: [] for label in actions}
    for round_number in range(rounds):
        order = list(actions) if round_number % 2 == 0 else list(actions)[::-1]
        for label in order:
            times[label].append(timed(actions[label]))
            os.remove(output)
    print(f"(i) a 4K PQ angle normalised to 1080p, {HDR_SECONDS} s: wall and CPU seconds (median),")
    print("    and the median of each round's CPU ratio to the tone-mapping at 4K")
    old = times["tone-map, then scale"]
    width = max(len(label) for label in times)
    for label, measured in times.items():
        wall = statistics.median(t[0] for t in measured)
        cpu = statistics.median(t[1] for t in measured)
        ratio = statistics.median(t[1] / o[1] for t, o in zip(measured, old))
        print(f"  {label:<{width}} wall {wall:7.2f}   cpu {cpu:7.2f}   cpu {ratio:4.2f}x")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--source-seconds", type=int, default=36)
    parser.add_argument("--hevc-seconds", type=int, default=6)
    parser.add_argument("--long-seconds", type=int, default=LONG_COPY_SECONDS + 10)
    # Runs g, g', h and h' take a minute or more a round: fewer rounds unless asked.
    parser.add_argument("--long-rounds", type=int, default=1)
    parser.add_argument("--runs", default="", help="the runs to measure, as letters (\"g,h\"); default: all")
    parser.add_argument("invokes", nargs="*", default=["build/tessaline-invoke"])
    options = parser.parse_args()
    builds = []
    for entry in options.invokes:
        label, _, path = entry.rpartition("=")
        builds.append((label or path, os.path.abspath(path)))

    root = tempfile.mkdtemp(prefix="tessaline-bench-")
    try:
        runs = ["a", "b", "b'", "c", "d", "e", "g", "g'", "h", "h'"]
        if options.runs:
            runs = [run for run in runs if run in options.runs.split(",")]
        if "g'" in runs:
            runs.insert(runs.index("g'") + 1, "m'")
        source = os.path.join(root, "source.mp4")
        if {"a", "b", "b'"} & set(runs):
            make_source(source, options.source_seconds)
        hevc = os.path.join(root, "phone.mp4")
        if {"d", "e"} & set(runs):
            make_hevc_source(hevc, options.hevc_seconds)
        long_source = os.path.join(root, "long.mp4")
        if set(LONG_RUNS) & set(runs):
            make_long_source(long_source, options.long_seconds)
        sides = ["direct"] + [label for label, _ in builds]
        programs = {label: os.path.join(os.path.dirname(path), "tessaline-studio") for label, path in builds}
        paint = bool(os.environ.get("DISPLAY")) and all(os.path.exists(p) for p in programs.values())
        if paint and (not options.runs or "f" in options.runs.split(",")):
            runs.append("f")
            bare = compile_bare_window(root)
            server = serve_folder(os.path.join(os.path.dirname(builds[0][1]), "ui-dist"))
            page = f"http://127.0.0.1:{server.server_address[1]}/index.html"
            home = fresh_folder(root, "home")
            shot = os.path.join(root, "paint.png")
            width, height = program_size(programs[builds[0][0]], home, shot)
        times = {run: {side: [] for side in sides} for run in runs}
        clips = clip_paths(os.path.join(root, "direct"))
        merged = os.path.join(root, "merged.mp4")

        def measure(run, side):
            if run == "f":
                args = [bare, page, width, height] if side == "direct" else [programs[side]]
                times[run][side].append(first_paint(args, home, shot))
                return
            if run == "m'":
                return  # measured with g'
            if run in LONG_RUNS:
                count, length, merge = (LONG_CLIPS, LONG_CLIP_SECONDS, True) if run.startswith("g") else (
                    1, min(LONG_COPY_SECONDS, options.long_seconds), False)
                if side == "direct" and run.endswith("'"):
                    # As for the runner that is up: the folder is emptied before the time starts.
                    folder = fresh_folder(root, "pure-long")
                    times[run][side].append(timed(lambda: pure_copy_clips(long_source, folder, options.long_seconds,
                                                                          count, length)))
                    if merge:
                        times["m'"][side].append(timed(lambda: pure_copy_merge(folder, count)))
                    return
                if side == "direct":
                    action = lambda: pure_copy_run(long_source, fresh_folder(root, "pure-long"), options.long_seconds,
                                                   count, length, merge)
                elif run.endswith("'"):
                    parts = invoke_run_of_probed_source(dict(builds)[side], long_source,
                                                        fresh_folder(root, "invoke-long"), options.long_seconds, count,
                                                        length, merge)
                    times[run][side].append(parts[0])
                    if merge:
                        times["m'"][side].append(parts[1])
                    return
                else:
                    path = dict(builds)[side]
                    action = lambda: invoke_run(path, long_source, fresh_folder(root, "invoke-long"),
                                                options.long_seconds, count, length, merge)
                times[run][side].append(timed(action))
                return
            if run in ("d", "e"):
                count, merge = (12, False) if run == "d" else (CLIPS, True)
                if side == "direct":
                    action = lambda: direct_run(hevc, fresh_folder(root, "direct-hevc"), options.hevc_seconds,
                                                count, HEVC_CLIP_SECONDS, merge)
                else:
                    path = dict(builds)[side]
                    action = lambda: invoke_run(path, hevc, fresh_folder(root, "invoke-hevc"), options.hevc_seconds,
                                                count, HEVC_CLIP_SECONDS, merge)
                times[run][side].append(timed(action))
                return
            if run == "c" and side == "direct":
                return
            if run == "c":
                times[run][side].append(timed(lambda: invoke_start(dict(builds)[side])))
                return
            if run == "b'" and side != "direct":
                times[run][side].append(merge_call_in_running_invoke(dict(builds)[side], clips, merged))
                os.remove(merged)
                return
            if run == "a" and side == "direct":
                action = lambda: direct_run(source, fresh_folder(root, "direct"), options.source_seconds)
            elif run == "a":
                path = dict(builds)[side]
                action = lambda: invoke_run(path, source, fresh_folder(root, "invoke"), options.source_seconds)
            elif side == "direct":
                action = lambda: direct_merge(clips, merged)
            else:
                action = lambda: invoke_merge(dict(builds)[side], clips, merged)
            times[run][side].append(timed(action))
            if run in ("b", "b'"):
                os.remove(merged)

        # The sides take turns in an order that is reversed every round, so
        # that a change in the machine's load reaches all of them alike.
        for round_number in range(options.rounds):
            order = sides if round_number % 2 == 0 else sides[::-1]
            for run in runs:
                if run in LONG_RUNS and round_number >= options.long_rounds:
                    continue
                for side in order:
                    measure(run, side)

        titles = {"a": f"(a) {CLIPS} stream copies of {CLIP_SECONDS} s (1080p) + compilation",
                  "b": f"(b) merge of {CLIPS} clips, the runner's start included",
                  "b'": f"(b') merge of {CLIPS} clips, as a call to a runner that is up",
                  "c": "(c) the runner's start until its first answer",
                  "d": f"(d) 12 stream copies of {HEVC_CLIP_SECONDS} s (4K HEVC)",
                  "e": f"(e) {CLIPS} stream copies of {HEVC_CLIP_SECONDS} s (4K HEVC) + compilation",
                  "g": f"(g) {LONG_CLIPS} stream copies of {LONG_CLIP_SECONDS} s (320x180) + compilation;"
                       " direct: all -c copy",
                  "g'": f"(g') the {LONG_CLIPS} stream copies of (g) alone, as calls to a runner that is up and"
                        " has probed the source; direct: -c copy",
                  "m'": f"(m') their compilation, as a call to that runner; direct: -c copy",
                  "h": f"(h) one stream copy of {LONG_COPY_SECONDS // 60} minutes (320x180); direct: -c copy",
                  "h'": "(h') the same, as a call to a runner that is up and has probed the source; direct: -c copy",
                  "f": "(f) start until the window shows the page; direct: a bare WebKitGTK window\n"
                       "    (in the cpu column: the shared libraries its process has mapped then)"}
        print(f"{options.rounds} rounds ({min(options.long_rounds, options.rounds)} of g, g', h and h');"
              " wall and CPU seconds (median), and the median of each round's ratio")
        print("to the same FFmpeg command lines run directly without checks")
        if not paint:
            print("(f) skipped: it needs a display and a tessaline-studio beside each runner")
        width = max(len(side) for side in sides)
        for run in runs:
            print(titles[run])
            direct = times[run]["direct"]
            for side in sides:
                if not times[run][side]:
                    continue
                wall = statistics.median(t[0] for t in times[run][side])
                cpu = statistics.median(t[1] for t in times[run][side])
                row = f"  {side:<{width}} wall {wall:7.2f}   cpu {cpu:7.2f}"
                if side != "direct" and direct:
                    wall_ratio = statistics.median(t[0] / d[0] for t, d in zip(times[run][side], direct))
                    cpu_ratio = statistics.median(t[1] / d[1] for t, d in zip(times[run][side], direct))
                    row += f"   wall {wall_ratio:4.2f}x   cpu {cpu_ratio:4.2f}x"
                print(row)
        bench_hdr_order(root, builds, min(options.rounds, 2))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
