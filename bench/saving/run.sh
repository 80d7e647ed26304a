#!/usr/bin/env bash
# Whole-process comparisons of the save pipeline, each side by side with the plain tool in
# the same run, alternating, reporting medians. The files come from pacing_server (this
# folder), a keep-alive HTTP/1.1 server with TCP_NODELAY that can pace itself like a link:
#   1. one video of about 1 GiB saved through SaveManager into the library, against
#      `curl -o` of the same file (wall time; peak memory of ours)
#   2. 100 photos of 1 MiB at 1 Gbit/s, then at 100 Mbit/s, against one keep-alive curl
#      fetching the same files from the same server
#   3. a 300 MB video from a server that gzips every body: our peak memory
#   4. a 30 s 720p clip converted through convertVideo, against the plain ffmpeg command
#      line with the same arguments
# Usage (from the repository root, after building): bench/saving/run.sh [build folder]
# REPEATS=N sets the runs per side (default 5); ONLY=photos runs the photo comparisons alone.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
repeats=${REPEATS:-5}
only=${ONLY:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/keepsake-bench-saving-XXXXXX")
servers=()
cleanup() {
  for server in "${servers[@]}"; do kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; done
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
# Starts pacing_server on the media folder with the options after the first argument and
# puts its address into the variable named first.
serve() {
  local name=$1 log="$work/server.${#servers[@]}.log"; shift
  "$build/bench/saving/pacing_server" "$media" "$@" >"$log" 2>&1 &
  servers+=($!)
  for _ in $(seq 1 200); do grep -q "listening on" "$log" 2>/dev/null && break; sleep 0.05; done
  printf -v "$name" '%s' "$(grep -o 'http://127.0.0.1:[0-9]*' "$log" | head -1)"
}

echo "making the media in $media ..."
if [ "$only" != photos ]; then
  ffmpeg_quiet -f lavfi -i testsrc2=size=1280x720:rate=30:duration=30 -f lavfi -i sine=frequency=440:duration=30 \
    -c:v mpeg4 -q:v 3 -c:a aac "$media/clip.mp4"
  clip_bytes=$(stat -c %s "$media/clip.mp4")
  ffmpeg_quiet -stream_loop $(((1073741824 + clip_bytes - 1) / clip_bytes - 1)) -i "$media/clip.mp4" -c copy "$media/big.mp4"
  ffmpeg_quiet -stream_loop $(((314572800 + clip_bytes - 1) / clip_bytes - 1)) -i "$media/clip.mp4" -c copy "$media/medium.mp4"
fi
ffmpeg_quiet -f lavfi -i "nullsrc=size=1000x1000,geq=random(1)*255:random(2)*255:random(3)*255" -frames:v 1 -q:v 3 \
  "$media/photo-000.jpeg"
for i in $(seq -w 1 99); do cp "$media/photo-000.jpeg" "$media/photo-0$i.jpeg"; done
if [ "$only" != photos ]; then
  printf 'videos %d and %d MiB, ' $(($(stat -c %s "$media/big.mp4") / 1048576)) $(($(stat -c %s "$media/medium.mp4") / 1048576))
fi
printf 'photo %d KiB\n' $(($(stat -c %s "$media/photo-000.jpeg") / 1024))

serve fast
serve gigabit --rate 1e9
serve hundred --rate 1e8
serve gzipped --gzip
photo_items() { for i in $(seq -w 0 99); do echo "photo:$1/photo-0$i.jpeg"; done; }
photo_curl() { for i in $(seq -w 0 99); do echo "$1/photo-0$i.jpeg" -o "$work/curl-out/photo-0$i.jpeg"; done; }

for round in $(seq 1 "$repeats"); do
  echo "round $round of $repeats"
  if [ "$only" != photos ]; then
    clear_library
    measure "$work/big.curl" curl -sf -o "$work/curl-out/big.mp4" "$fast/big.mp4"
    clear_library
    measure "$work/big.ours" "$probe" save "video:$fast/big.mp4"
  fi
  for link in gigabit hundred; do
    base=${!link}
    clear_library
    # shellcheck disable=SC2046
    measure "$work/photos-$link.curl" curl -sf $(photo_curl "$base")
    clear_library
    # shellcheck disable=SC2046
    measure "$work/photos-$link.ours" "$probe" save $(photo_items "$base")
  done
  [ "$only" = photos ] && continue
  clear_library
  measure "$work/gzip.curl" curl -sf --compressed -o "$work/curl-out/medium.mp4" "$gzipped/medium.mp4"
  clear_library
  measure "$work/gzip.ours" "$probe" save "video:$gzipped/medium.mp4"
done
for round in $(seq 1 "$repeats"); do
  [ "$only" = photos ] && break
  echo "conversion round $round of $repeats"
  rm -f "$work/plain.mp4"
  measure "$work/convert.plain" ffmpeg -nostdin -i "$media/clip.mp4" -c:v h264 -c:a aac -strict experimental "$work/plain.mp4"
  measure "$work/convert.ours" "$probe" convert "$media/clip.mp4"
done

echo
[ "$only" = photos ] || report "1 GiB video vs curl -o" "$work/big.ours" "$work/big.curl" 1.15
report "100 photos at 1 Gbit/s vs curl" "$work/photos-gigabit.ours" "$work/photos-gigabit.curl" 1.3
report "100 photos at 100 Mbit/s vs curl" "$work/photos-hundred.ours" "$work/photos-hundred.curl" 1.05
[ "$only" = photos ] && exit 0
report "300 MB gzip video vs curl" "$work/gzip.ours" "$work/gzip.curl" "- (RSS < 100 MB)"
report "30 s 720p conversion vs ffmpeg" "$work/convert.ours" "$work/convert.plain" 1.03
