#!/usr/bin/env bash
# The file checksum and PDF to images engines (bin/it_tools_driver) beside the
# system's tools on the same inputs. Runs alternate between the sides; the
# wall time of each whole process is taken, medians of RUNS runs.
# Ratio = ours / reference.
#
#   checksum: a SIZE_MB random file, our SHA-256 + SHA-1 + MD5 in one pass
#             beside `sha256sum` alone. Goal: ratio <= 1.0.
#   pdf2png:  a 50-page PDF at 96 and 144 DPI beside `pdftoppm -png -r DPI`.
#             Goal: ratio < 1.0; PNG bytes of both; our peak memory for 10 and
#             50 pages (flat in the page count).
set -euo pipefail
cd "$(dirname "$0")/.."
DRIVER=${DRIVER:-build/bin/it_tools_driver}
RUNS=${RUNS:-5}
SIZE_MB=${SIZE_MB:-1024}
[ -x "$DRIVER" ] || ./scripts/build >/dev/null
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT

now_ns() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# --- inputs ---------------------------------------------------------------
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$W/random.bin"
/usr/bin/python3 - "$W" <<'PY'
import sys
w = sys.argv[1]
def pdf(pages, path):
    objs = []
    kids = []
    objs.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    objs.append(None)
    objs.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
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
    objs[1] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % pages
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
    open(path, "wb").write(out)
pdf(50, w + "/fifty.pdf")
pdf(10, w + "/ten.pdf")
PY

# --- checksum -------------------------------------------------------------
ours=(); ref=()
"$DRIVER" checksum "$W/random.bin" > "$W/ours.txt" 2>/dev/null
sha256sum "$W/random.bin" > "$W/ref.txt"
[ "$(cut -d' ' -f1 "$W/ours.txt")" = "$(cut -d' ' -f1 "$W/ref.txt")" ] && echo "checksum: SHA-256 agrees" || echo "checksum: SHA-256 DIFFERS"
for _ in $(seq "$RUNS"); do
  t=$(now_ns); "$DRIVER" checksum "$W/random.bin" >/dev/null 2>&1; ours+=($(( $(now_ns) - t )))
  t=$(now_ns); sha256sum "$W/random.bin" >/dev/null; ref+=($(( $(now_ns) - t )))
done
o=$(printf '%s\n' "${ours[@]}" | median); r=$(printf '%s\n' "${ref[@]}" | median)
awk -v o="$o" -v r="$r" -v mb="$SIZE_MB" 'BEGIN { printf "checksum %d MiB: ours (3 digests) %.0f ms, sha256sum %.0f ms, ratio %.2f (goal <= 1.0)\n", mb, o/1e6, r/1e6, o/r }'
rm -f "$W/random.bin"

# --- pdf2png --------------------------------------------------------------
for dpi in 96 144; do
  ours=(); ref=()
  for _ in $(seq "$RUNS"); do
    rm -rf "$W/o" "$W/r"; mkdir -p "$W/o" "$W/r"
    t=$(now_ns); "$DRIVER" pdf2png "$W/fifty.pdf" "$dpi" "$W/o" >/dev/null 2>"$W/o.err"; ours+=($(( $(now_ns) - t )))
    t=$(now_ns); pdftoppm -png -r "$dpi" "$W/fifty.pdf" "$W/r/p"; ref+=($(( $(now_ns) - t )))
  done
  o=$(printf '%s\n' "${ours[@]}" | median); r=$(printf '%s\n' "${ref[@]}" | median)
  ob=$(find "$W/o" -name '*.png' -printf '%s\n' | awk '{s+=$1} END {print s}')
  rb=$(find "$W/r" -name '*.png' -printf '%s\n' | awk '{s+=$1} END {print s}')
  awk -v o="$o" -v r="$r" -v d="$dpi" -v ob="$ob" -v rb="$rb" 'BEGIN { printf "pdf2png 50 pages @%d: ours %.0f ms, pdftoppm %.0f ms, ratio %.2f (goal < 1.0); PNG bytes ours %d, pdftoppm %d\n", d, o/1e6, r/1e6, o/r, ob, rb }'
done
for pages in ten fifty; do
  rm -rf "$W/o"; mkdir -p "$W/o"
  "$DRIVER" pdf2png "$W/$pages.pdf" 144 "$W/o" >/dev/null 2>"$W/o.err"
  echo "pdf2png $pages pages @144: $(grep peak_rss_kb "$W/o.err")"
done
