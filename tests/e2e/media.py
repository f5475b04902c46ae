"""Test media made on the spot with FFmpeg's lavfi sources, and what ffprobe
says about the outputs."""
import hashlib
import json
import os
import re
import subprocess
from fractions import Fraction



def _ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args], check=True, timeout=120)


def make_tone_video(path, seconds):
    """640×360 H.264 at 30000/1001 fps with a 440 Hz tone in 44.1 kHz mono AAC
    (not the compilation's 48 kHz stereo), with a keyframe every second as
    cameras often make them."""
    _ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30000/1001",
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
            "-t", str(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
            "-force_key_frames", "expr:gte(t,n_forced)", "-c:a", "aac", "-ac", "1", f"file:{path}")


def make_silent_video(path, seconds):
    """320×240 MPEG-4 Part 2 at 25 fps in Matroska, without sound."""
    _ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", str(seconds),
            "-c:v", "mpeg4", "-an", f"file:{path}")


def probe(path):
    """Stream facts of a file: its video stream, its audio streams, the
    video's length in frames and the distinct lengths of its frames."""
    def ffprobe(*args):
        return subprocess.run(["ffprobe", "-v", "error", *args, "-of", "json", f"file:{path}"],
                              capture_output=True, text=True, check=True, timeout=60).stdout

    streams = json.loads(ffprobe("-count_frames", "-show_streams"))["streams"]
    video = next(s for s in streams if s["codec_type"] == "video")
    time_base = Fraction(video["time_base"])
    packets = json.loads(ffprobe("-select_streams", "v:0", "-show_entries", "packet=duration"))["packets"]
    return {
        "video": video,
        "audio": [s for s in streams if s["codec_type"] == "audio"],
        "frames": int(video["nb_read_frames"]),
        "frame_lengths": {int(p["duration"]) * time_base for p in packets},
    }


def keyframe_times(path):
    """Where the video's keyframes lie, in seconds."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-skip_frame", "nokey",
                          "-show_entries", "frame=pts_time", "-of", "csv=p=0", f"file:{path}"],
                         capture_output=True, text=True, check=True, timeout=60).stdout
    return sorted(float(line.strip(",")) for line in out.split())


def max_volume_db(path):
    """The loudest sample of the first audio stream in dBFS (about -91 for digital silence)."""
    err = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", f"file:{path}", "-map", "0:a:0",
                          "-af", "volumedetect", "-f", "null", "-"], capture_output=True, text=True, timeout=60).stderr
    match = re.search(r"max_volume: (-?[0-9.]+|-inf) dB", err)
    if match is None:
        raise AssertionError(f"no volume reading for {path}")
    return float("-inf") if match.group(1) == "-inf" else float(match.group(1))


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.file_digest(file, "sha256").hexdigest()


def tree(root):
    """Every file and folder under `root`, relative to it, sorted."""
    entries = []
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            entries.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(entries)
