#!/usr/bin/env bash
# The image transformer (bin/it_tools_driver resize) beside ImageMagick on
# COUNT generated 6000x4000 JPEGs: longest edge 1920, JPEG quality 82, one
# process per side for the whole batch (`mogrify -resize 1920x1920\>`), and
# `vipsthumbnail` for reference. Runs alternate between the sides; medians of
# RUNS runs of wall time; peak memory of each side from /usr/bin/time.
# Goal: ratio ours / ImageMagick < 1.
set -euo pipefail
cd "$(dirname "$0")/.."
DRIVER=${DRIVER:-build/bin/it_tools_driver}
RUNS=${RUNS:-3}
COUNT=${COUNT:-20}
[ -x "$DRIVER" ] || ./scripts/build >/dev/null
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
export QT_QPA_PLATFORM=offscreen

/usr/bin/python3 - "$W" "$COUNT" <<'PY'
import sys
from PIL import Image, ImageDraw
w, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    im = Image.effect_noise((6000, 4000), 30 + i).convert('RGB')
    d = ImageDraw.Draw(im)
    for k in range(40):
        d.ellipse([(k * 150 + i * 7) % 6000, (k * 97) % 4000, (k * 150 + i * 7) % 6000 + 900, (k * 97) % 4000 + 700],
                  fill=((k * 40) % 256, (k * 90 + i) % 256, (k * 20) % 256))
    im.save(f'{w}/in{i:02d}.jpg', quality=90)
PY
inputs=("$W"/in*.jpg)

now_ns() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
peak() { awk '/Maximum resident set size/ {print $6}' "$1"; }

ours=(); im=(); vt=()
for _ in $(seq "$RUNS"); do
  rm -rf "$W/o" "$W/m" "$W/v"; mkdir -p "$W/o" "$W/m" "$W/v"
  t=$(now_ns); /usr/bin/time -v "$DRIVER" resize 1920 jpg 82 "$W/o" "${inputs[@]}" >/dev/null 2>"$W/o.time"; ours+=($(( $(now_ns) - t )))
  t=$(now_ns); /usr/bin/time -v mogrify -path "$W/m" -resize '1920x1920>' -quality 82 "${inputs[@]}" 2>"$W/m.time"; im+=($(( $(now_ns) - t )))
  t=$(now_ns); /usr/bin/time -v vipsthumbnail -s 1920 -o "$W/v/%s.jpg[Q=82]" "${inputs[@]}" 2>"$W/v.time"; vt+=($(( $(now_ns) - t )))
done
o=$(printf '%s\n' "${ours[@]}" | median); m=$(printf '%s\n' "${im[@]}" | median); v=$(printf '%s\n' "${vt[@]}" | median)
first=$(find "$W/o" -name '*.jpg' | sort | head -1)
echo "output: $(identify -format '%wx%h Q%Q' "$first")"
awk -v o="$o" -v m="$m" -v v="$v" -v n="$COUNT" 'BEGIN {
  printf "resize %d x 6000x4000 -> 1920 jpg 82: ours %.0f ms, ImageMagick %.0f ms, ratio %.2f (goal < 1); vipsthumbnail %.0f ms\n", n, o/1e6, m/1e6, o/m, v/1e6 }'
echo "peak memory: ours $(peak "$W/o.time") kB, ImageMagick $(peak "$W/m.time") kB, vipsthumbnail $(peak "$W/v.time") kB"
