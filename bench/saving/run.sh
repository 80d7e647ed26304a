#!/usr/bin/env bash
# Whole-process comparisons of the save pipeline, each side by side with the plain tool in
# the same run, alternating, reporting medians:
#   1. one video of about 1 GiB saved through SaveManager into the library, against
#      `curl -o` of the same file from the same server (wall time; peak memory of ours)
#   2. a run of 100 photos of 1 MiB, against one keep-alive curl fetching the same files
#   3. a 30 s 720p clip converted through convertVideo, against the plain ffmpeg command
#      line with the same arguments
# Usage (from the repository root, after building devserver and save_probe):
#   bench/saving/run.sh [build folder]        REPEATS=N sets the runs per side (default 5)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
repeats=${REPEATS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/keepsake-bench-saving-XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export KEEPSAKE_HOME="$work/home"
export QT_QPA_PLATFORM=offscreen
unset KEEPSAKE_SETTINGS
media="$work/media"
mkdir -p "$media" "$KEEPSAKE_HOME"
probe="$build/bench/saving/save_probe"

ffmpeg_quiet() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Runs a command under GNU time; appends "seconds kilobytes" to the file named first.
measure() {
  local into=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
  cat "$work/time" >>"$into"
}
clear_library() { rm -rf "$KEEPSAKE_HOME/Pictures" "$work/curl-out"; mkdir -p "$work/curl-out"; }
report() {  # name, file of ours, file of the reference, goal
  local ours reference ratio memory
  ours=$(cut -d' ' -f1 "$2" | median)
  reference=$(cut -d' ' -f1 "$3" | median)
  memory=$(cut -d' ' -f2 "$2" | median)
  ratio=$(awk -v a="$ours" -v b="$reference" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }')
  printf '%-34s ours %7.3f s   reference %7.3f s   ratio %s (goal <= %s)   our peak RSS %d MB\n' \
    "$1" "$ours" "$reference" "$ratio" "$4" $((memory / 1024))
}

echo "making the media in $media ..."
ffmpeg_quiet -f lavfi -i testsrc2=size=1280x720:rate=30:duration=30 -f lavfi -i sine=frequency=440:duration=30 \
  -c:v mpeg4 -q:v 3 -c:a aac "$media/clip.mp4"
clip_bytes=$(stat -c %s "$media/clip.mp4")
ffmpeg_quiet -stream_loop $(((1073741824 + clip_bytes - 1) / clip_bytes - 1)) -i "$media/clip.mp4" -c copy "$media/big.mp4"
ffmpeg_quiet -f lavfi -i "nullsrc=size=1000x1000,geq=random(1)*255:random(2)*255:random(3)*255" -frames:v 1 -q:v 3 \
  "$media/photo-000.jpeg"
for i in $(seq -w 1 99); do cp "$media/photo-000.jpeg" "$media/photo-0$i.jpeg"; done
printf 'video %d MiB, photo %d KiB\n' $(($(stat -c %s "$media/big.mp4") / 1048576)) $(($(stat -c %s "$media/photo-000.jpeg") / 1024))

# The project's devserver serves its media folder; when it does not know our files, a small
# HTTP/1.1 keep-alive file server stands in, the same for both sides.
"$build/devserver/devserver" --port 0 --fixtures "$media" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 1 600); do grep -q "listening on" "$work/server.log" 2>/dev/null && break; sleep 0.05; done
base=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/server.log" | head -1)
if [ -z "$base" ] || [ "$(curl -s -o /dev/null -w '%{http_code}' "$base/media/photo-000.jpeg")" != 200 ]; then
  kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true
  mkdir -p "$work/web"; ln -s "$media" "$work/web/media"
  python3 -c '
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
print("listening on http://127.0.0.1:%d" % server.server_port, flush=True)
server.serve_forever()' "$work/web" >"$work/server.log" 2>&1 &
  server=$!
  for _ in $(seq 1 200); do grep -q "listening on" "$work/server.log" 2>/dev/null && break; sleep 0.05; done
  base=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/server.log" | head -1)
  echo "the devserver does not serve these files; using a stand-in file server at $base"
fi

photos=()
curl_photos=()
for i in $(seq -w 0 99); do
  photos+=("photo:$base/media/photo-0$i.jpeg")
  curl_photos+=("$base/media/photo-0$i.jpeg" -o "$work/curl-out/photo-0$i.jpeg")
done

for round in $(seq 1 "$repeats"); do
  echo "round $round of $repeats"
  clear_library
  measure "$work/big.curl" curl -sf -o "$work/curl-out/big.mp4" "$base/media/big.mp4"
  clear_library
  measure "$work/big.ours" "$probe" save "video:$base/media/big.mp4"
  clear_library
  measure "$work/photos.curl" curl -sf "${curl_photos[@]}"
  clear_library
  measure "$work/photos.ours" "$probe" save "${photos[@]}"
done
for round in $(seq 1 "$repeats"); do
  echo "conversion round $round of $repeats"
  rm -f "$work/plain.mp4"
  measure "$work/convert.plain" ffmpeg -nostdin -i "$media/clip.mp4" -c:v h264 -c:a aac -strict experimental "$work/plain.mp4"
  measure "$work/convert.ours" "$probe" convert "$media/clip.mp4"
done

echo
report "1 GiB video vs curl -o" "$work/big.ours" "$work/big.curl" 1.15
report "100 photos of 1 MiB vs curl" "$work/photos.ours" "$work/photos.curl" 2
report "30 s 720p conversion vs ffmpeg" "$work/convert.ours" "$work/convert.plain" 1.03
