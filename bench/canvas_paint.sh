#!/usr/bin/env bash
# The canvas editor's open -> "ready" time and its reopen time for an
# unchanged canvas, on scenes of 100, 1,000 and 5,000 elements, under a
# virtual display: bench/canvas_paint.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
scenes=$(mktemp -d)
trap 'rm -rf "$scenes"' EXIT
for n in 100 1000 5000; do
  python3 - "$n" > "$scenes/scene-$n.excalidraw" <<'PY'
import json, sys
n = int(sys.argv[1])
elements = []
for i in range(n):
    kind = ("rectangle", "ellipse", "diamond")[i % 3]
    elements.append({"id": f"e{i}", "type": kind, "x": (i % 50) * 40, "y": (i // 50) * 40,
                     "width": 30, "height": 30, "angle": 0, "strokeColor": "#1e1e1e",
                     "backgroundColor": "transparent", "fillStyle": "solid", "strokeWidth": 1,
                     "strokeStyle": "solid", "roughness": 1, "opacity": 100, "seed": i + 1,
                     "version": 1, "versionNonce": i + 7, "isDeleted": False, "groupIds": [],
                     "boundElements": None, "updated": 1, "link": None, "locked": False})
print(json.dumps({"type": "excalidraw", "version": 2, "source": "bench", "elements": elements,
                  "appState": {"viewBackgroundColor": "#ffffff"}, "files": {}}))
PY
done
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" \
  build/bin/canvas_paint_bench bench "$rounds" "$scenes"/scene-100.excalidraw \
  "$scenes"/scene-1000.excalidraw "$scenes"/scene-5000.excalidraw 2>/dev/null | grep -v '^js:'
