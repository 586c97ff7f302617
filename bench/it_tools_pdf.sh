#!/usr/bin/env bash
# The file checksum and PDF to images engines (bin/it_tools_driver) beside the
# system's tools on the same inputs. Runs alternate between the sides; medians
# of RUNS runs. Ratio = ours / reference. Each comparison is made warm (the
# input in the page cache) and cold (the input dropped from the page cache
# before every run of either side), for whole processes and for our engine
# alone (the driver's "elapsed_us": the engine call, without process start).
#
#   checksum: a SIZE_MB random file, our SHA-256 + SHA-1 + MD5 in one pass
#             beside `sha256sum` alone. Goal: ratio <= 1.0.
#   pdf2png:  50 scanned pages (bilevel at 300 dpi, and grey JPEG at 150 dpi)
#             and 50 text pages at 96 DPI beside `pdftoppm -png -r 96`.
#             Goal: ratio < 1.0; PNG bytes of both; our peak memory for 10
#             and 50 pages (flat in the page count).
# SECTIONS picks parts (default "checksum pdf2png memory").
set -euo pipefail
cd "$(dirname "$0")/.."
DRIVER=${DRIVER:-build/bin/it_tools_driver}
RUNS=${RUNS:-5}
PDF_RUNS=${PDF_RUNS:-3}
SIZE_MB=${SIZE_MB:-1024}
SECTIONS=${SECTIONS:-checksum pdf2png memory}
export QT_QPA_PLATFORM=offscreen
[ -x "$DRIVER" ] || ./scripts/build >/dev/null
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT

now_ns() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# Drops a file's pages from the page cache (a cold read follows).
evict() {
  sync "$1"
  /usr/bin/python3 -c 'import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED); os.close(fd)' "$1"
}
engine_us() { grep -o 'elapsed_us [0-9]*' "$1" | awk '{print $2}'; }
has() { [[ " $SECTIONS " == *" $1 "* ]]; }

# --- inputs ---------------------------------------------------------------
# Text pages: 50 lines of Helvetica and 20 coloured boxes each. Scanned
# pages: one picture per A4 page, no text layer. "bilevel": 1-bit 2480x3508
# (300 dpi) Flate images, as document scanners make them; "grey": 8-bit
# 1240x1754 (150 dpi) JPEG images of paper with print on it.
/usr/bin/python3 - "$W" <<'PY'
import io, random, sys, zlib
from PIL import Image, ImageDraw
w = sys.argv[1]
def write_pdf(objs, kids, path):
    objs[1] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % len(kids)
    out, offsets = bytearray(b"%PDF-1.4\n"), []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
    open(path, "wb").write(out)
def pdf(pages, path):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", None, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for p in range(pages):
        lines = [b"BT /F1 11 Tf 50 790 Td 14 TL"]
        for i in range(50):
            lines.append(b"(Page %d line %d: the quick brown fox jumps over the lazy dog 0123456789) '" % (p + 1, i))
        lines.append(b"ET")
        for i in range(20):
            lines.append(b"%.2f %.2f %.2f rg %d %d 120 40 re f" % ((i * 37 % 100) / 100, (i * 53 % 100) / 100, 0.5, 60 + (i % 4) * 120, 60 + (i // 4) * 50))
        content = b"\n".join(lines)
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (len(objs) + 2))
        kids.append(len(objs))
        objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    write_pdf(objs, kids, path)
def page(width, height, seed, bilevel):
    random.seed(seed)
    im = Image.effect_noise((width, height), 18).convert('L').point(lambda v: 200 + v // 5)
    d = ImageDraw.Draw(im)
    sx, sy = width / 1240, height / 1754
    for line in range(48):
        y, x = int((120 + line * 30) * sy), int(110 * sx)
        while x < width - 160 * sx:
            run = int(random.randint(20, 90) * sx)
            d.rectangle([x, y, x + run, y + int(14 * sy)], fill=40 + random.randint(0, 30))
            x += run + int(random.randint(10, 18) * sx)
    d.ellipse([int(700 * sx), int(300 * sy), int(1100 * sx), int(650 * sy)], fill=120)
    return im.point(lambda v: 255 if v > 128 else 0).convert('1') if bilevel else im
def scanned(pages, path, bilevel):
    objs, kids = [b"<< /Type /Catalog /Pages 2 0 R >>", None], []
    for p in range(pages):
        width, height = (2480, 3508) if bilevel else (1240, 1754)
        im = page(width, height, p, bilevel)
        if bilevel:
            data, head = zlib.compress(im.tobytes()), b"/BitsPerComponent 1 /Filter /FlateDecode /Decode [1 0]"
        else:
            buf = io.BytesIO(); im.save(buf, 'JPEG', quality=80)
            data, head = buf.getvalue(), b"/BitsPerComponent 8 /Filter /DCTDecode"
        objs.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray %s /Length %d >>\nstream\n"
                    % (width, height, head, len(data)) + data + b"\nendstream")
        content = b"q 595.28 0 0 841.89 0 0 cm /Im0 Do Q"
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /XObject << /Im0 %d 0 R >> >> /Contents %d 0 R >>"
                    % (len(objs), len(objs) + 2))
        kids.append(len(objs))
        objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    write_pdf(objs, kids, path)
pdf(50, w + "/fifty.pdf")
pdf(10, w + "/ten.pdf")
scanned(50, w + "/bilevel.pdf", True)
scanned(50, w + "/grey.pdf", False)
PY

# --- checksum -------------------------------------------------------------
if has checksum; then
  head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$W/random.bin"
  "$DRIVER" checksum "$W/random.bin" > "$W/ours.txt" 2>/dev/null
  sha256sum "$W/random.bin" > "$W/ref.txt"
  [ "$(cut -d' ' -f1 "$W/ours.txt")" = "$(cut -d' ' -f1 "$W/ref.txt")" ] && echo "checksum: SHA-256 agrees" || echo "checksum: SHA-256 DIFFERS"
  for mode in warm cold; do
    ours=(); engine=(); ref=()
    for _ in $(seq "$RUNS"); do
      [ "$mode" = cold ] && evict "$W/random.bin"
      t=$(now_ns); "$DRIVER" checksum "$W/random.bin" >/dev/null 2>"$W/o.err"; ours+=($(( $(now_ns) - t )))
      engine+=($(( $(engine_us "$W/o.err") * 1000 )))
      [ "$mode" = cold ] && evict "$W/random.bin"
      t=$(now_ns); sha256sum "$W/random.bin" >/dev/null; ref+=($(( $(now_ns) - t )))
    done
    o=$(printf '%s\n' "${ours[@]}" | median); e=$(printf '%s\n' "${engine[@]}" | median); r=$(printf '%s\n' "${ref[@]}" | median)
    awk -v o="$o" -v e="$e" -v r="$r" -v mb="$SIZE_MB" -v m="$mode" 'BEGIN {
      printf "checksum %d MiB %s: ours (3 digests) %.0f ms, engine %.0f ms, sha256sum %.0f ms; ratio %.2f, engine %.2f (goal <= 1.0)\n", mb, m, o/1e6, e/1e6, r/1e6, o/r, e/r }'
  done
  rm -f "$W/random.bin"
fi

# --- pdf2png --------------------------------------------------------------
if has pdf2png; then
  for name in bilevel grey fifty; do
    for mode in warm cold; do
      ours=(); engine=(); ref=()
      for _ in $(seq "$PDF_RUNS"); do
        rm -rf "$W/o" "$W/r"; mkdir -p "$W/o" "$W/r"
        [ "$mode" = cold ] && evict "$W/$name.pdf"
        t=$(now_ns); "$DRIVER" pdf2png "$W/$name.pdf" 96 "$W/o" >/dev/null 2>"$W/o.err"; ours+=($(( $(now_ns) - t )))
        engine+=($(( $(engine_us "$W/o.err") * 1000 )))
        [ "$mode" = cold ] && evict "$W/$name.pdf"
        t=$(now_ns); pdftoppm -png -r 96 "$W/$name.pdf" "$W/r/p"; ref+=($(( $(now_ns) - t )))
      done
      o=$(printf '%s\n' "${ours[@]}" | median); e=$(printf '%s\n' "${engine[@]}" | median); r=$(printf '%s\n' "${ref[@]}" | median)
      ob=$(find "$W/o" -name '*.png' -printf '%s\n' | awk '{s+=$1} END {print s}')
      rb=$(find "$W/r" -name '*.png' -printf '%s\n' | awk '{s+=$1} END {print s}')
      awk -v o="$o" -v e="$e" -v r="$r" -v n="$name" -v m="$mode" -v ob="$ob" -v rb="$rb" 'BEGIN {
        printf "pdf2png 50 %s pages @96 %s: ours %.0f ms, engine %.0f ms, pdftoppm %.0f ms; ratio %.2f, engine %.2f (goal < 1.0); PNG bytes ours %d, pdftoppm %d\n",
               n, m, o/1e6, e/1e6, r/1e6, o/r, e/r, ob, rb }'
    done
  done
  first=$(find "$W/o" -name 'page-1.png' | head -1)
  echo "our page form (text pages): $(file -b "$first")"
fi
if has memory; then
  for pages in ten fifty; do
    rm -rf "$W/o"; mkdir -p "$W/o"
    "$DRIVER" pdf2png "$W/$pages.pdf" 144 "$W/o" >/dev/null 2>"$W/o.err"
    echo "pdf2png $pages pages @144: $(grep peak_rss_kb "$W/o.err")"
  done
fi
