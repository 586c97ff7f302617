#!/usr/bin/env bash
# The image transformer (bin/it_tools_driver resize) beside ImageMagick on
# COUNT generated 6000x4000 JPEGs: longest edge 1920, JPEG quality 82, one
# process per side for the whole batch (`mogrify -resize 1920x1920\>`), and
# `vipsthumbnail` for reference. Runs alternate between the sides; medians of
# RUNS runs of wall time; peak memory of each side from /usr/bin/time.
# Goal: ratio ours / ImageMagick < 1.
#
# QR codes (section "qr"): our engine (render, encode, write and flush the
# PNG) beside `qrencode`'s whole process making the same symbol (8-bit mode,
# level M, no margin, whole-pixel modules near 1,024 pixels) for a short URL,
# a Wi-Fi payload and 2,000 bytes of text. Cold: our engine's first call in a
# fresh process; warm: the median of 20 more calls in that process (a
# qrencode process has no warm state: each run is its whole process); and
# our whole process. Runs alternate, medians of QR_RUNS. Goal: engine ratio
# <= 1. The symbols are read back by zbarimg.
# SECTIONS picks parts (default "resize qr").
set -euo pipefail
cd "$(dirname "$0")/.."
DRIVER=${DRIVER:-build/bin/it_tools_driver}
RUNS=${RUNS:-3}
COUNT=${COUNT:-20}
QR_RUNS=${QR_RUNS:-15}
SECTIONS=${SECTIONS:-resize qr}
has() { [[ " $SECTIONS " == *" $1 "* ]]; }
[ -x "$DRIVER" ] || ./scripts/build >/dev/null
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
export QT_QPA_PLATFORM=offscreen

now_ns() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
peak() { awk '/Maximum resident set size/ {print $6}' "$1"; }

if has resize; then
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
fi

# --- QR codes -------------------------------------------------------------------
if has qr; then
  long=$(/usr/bin/python3 -c 'print(("二维码测试 QR payload " * 200).encode()[:2000].decode("utf-8", "ignore").strip(), end="")')
  names=("url" "wifi" "text-2000B")
  payloads=("https://example.com/orders/2026/04?id=12345" "WIFI:T:WPA;S:Office;P:p\;w\:1;;" "$long")
  for i in 0 1 2; do
    payload=${payloads[$i]}
    qrencode -8 -l M -m 0 -s 1 -o "$W/one.png" "$payload"
    modules=$(/usr/bin/python3 -c 'import sys; from PIL import Image; print(Image.open(sys.argv[1]).width)' "$W/one.png")
    scale=$(( (1024 + modules / 2) / modules ))
    whole=(); cold=(); warm=(); ref=()
    for _ in $(seq "$QR_RUNS"); do
      t=$(now_ns); "$DRIVER" qr "$payload" "$W/ours.png" >/dev/null 2>"$W/q.err"; whole+=($(( $(now_ns) - t )))
      # (A driver without the engine's own figure: its whole call.)
      cold+=($(grep -oE '(engine_us|elapsed_us) [0-9]*' "$W/q.err" | head -1 | awk '{print $2 * 1000}'))
      t=$(now_ns); qrencode -8 -l M -m 0 -s "$scale" -o "$W/ref.png" "$payload"; ref+=($(( $(now_ns) - t )))
      "$DRIVER" qr "$payload" "$W/warm.png" 21 >/dev/null 2>"$W/w.err" || true
      warm+=($(grep -o 'warm_us [0-9]*' "$W/w.err" | awk '{print $2 * 1000}' || true))
    done
    o=$(printf '%s\n' "${whole[@]}" | median); c=$(printf '%s\n' "${cold[@]}" | median); r=$(printf '%s\n' "${ref[@]}" | median)
    wm=$( ((${#warm[@]})) && printf '%s\n' "${warm[@]}" | median || echo 0)
    convert "$W/ours.png" -background white -flatten -bordercolor white -border 128 "$W/flat.png"
    read_back=$(zbarimg --raw -q "$W/flat.png" 2>/dev/null)
    [ "$read_back" = "$payload" ] && agree=yes || agree=no
    awk -v n="${names[$i]}" -v m="$modules" -v o="$o" -v c="$c" -v w="$wm" -v r="$r" -v a="$agree" \
        -v ob="$(stat -c %s "$W/ours.png")" -v rb="$(stat -c %s "$W/ref.png")" -v f="$(file -b "$W/ours.png" | cut -d, -f2-3)" 'BEGIN {
      printf "qr %s (%d modules): engine cold %.1f ms, warm %s, whole process %.1f ms; qrencode process %.1f ms;", n, m, c/1e6, (w > 0 ? sprintf("%.1f ms", w/1e6) : "n/a"), o/1e6, r/1e6
      printf " ratio engine cold %.2f, warm %s, whole %.2f (goal <= 1); zbarimg reads it: %s; PNG bytes ours %d (%s), qrencode %d\n", c/r, (w > 0 ? sprintf("%.2f", w/r) : "n/a"), o/r, a, ob, f, rb }'
  done
fi
