#!/usr/bin/env bash
# Measures what the joins of a stream-copy compilation add: cuts 50 clips of
# 3.496 s from a camera-like test video with tessaline-invoke, merges them,
# and prints the sum of the clips' lengths next to the compilation's, for the
# container and for each stream.
# Usage: tools/measure_joins.sh [path/to/tessaline-invoke]
set -euo pipefail
invoke=${1:-build/tessaline-invoke}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i "testsrc2=size=640x360:rate=30000/1001" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -t 200 -c:v libx264 -preset veryfast -bf 3 -g 30 -pix_fmt yuv420p -c:a aac -ac 2 "$work/source.mp4"

time_text() { awk -v s="$1" 'BEGIN { printf "%02d:%02d:%06.3f", s / 3600, (s % 3600) / 60, s - int(s / 60) * 60 }'; }
{
  for i in $(seq 0 49); do
    clip="$work/clip_$i.mp4"
    printf '{"id":%d,"cmd":"ffmpeg_clip","args":{"videoPath":"%s","outputPath":"%s","startTime":"%s","duration":"00:00:03.496"}}\n' \
      "$i" "$work/source.mp4" "$clip" "$(time_text "$(awk -v i="$i" 'BEGIN { print 1.3 + i * 3.9 }')")"
  done
} | "$invoke" | grep -c '"ok":true' | sed 's/^/clips made: /'
list=$(for i in $(seq 0 49); do printf '"%s"\n' "$work/clip_$i.mp4"; done | paste -sd,)
answer=$(printf '{"id":99,"cmd":"ffmpeg_merge","args":{"clipPaths":[%s],"outputPath":"%s"}}\n' "$list" "$work/merged.mp4" | "$invoke")
grep -q '"ok":true' <<<"$answer" || { echo "merge failed: $answer" >&2; exit 1; }

# length FILE ENTRY [STREAM]
length() { ffprobe -v error ${3:+-select_streams "$3"} -show_entries "$2" -of csv=p=0 "$1" | head -1; }
for what in "format=duration" "stream=duration v:0" "stream=duration a:0"; do
  read -r entry stream <<<"$what"
  sum=0
  for i in $(seq 0 49); do
    sum=$(awk -v a="$sum" -v b="$(length "$work/clip_$i.mp4" "$entry" "$stream")" 'BEGIN { print a + b }')
  done
  merged=$(length "$work/merged.mp4" "$entry" "$stream")
  printf '%-22s sum of clips %9.3f s   compilation %9.3f s   per join %+.1f ms\n' "$what" "$sum" "$merged" \
    "$(awk -v s="$sum" -v m="$merged" 'BEGIN { print (m - s) / 49 * 1000 }')"
done
