#!/usr/bin/env python3
"""A bookmark tree for the navigation benchmarks.

    nav_fixture.py ROOT SPACES CATEGORIES LINKS

Writes ROOT/navigation: SPACES space folders holding CATEGORIES categories
in all and LINKS link files in all (spread evenly), every tenth link with a
small PNG icon beside it, tags on every third, an emoji on every seventh,
a favourite every fifth; meta.json lists every order. Titles read
"Site <n>" (and a Chinese word), addresses are web addresses, local host
addresses and program paths.
"""
import json
import os
import struct
import sys
import zlib

root, spaces, categories, links = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])


def png(size=16):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\x2d\x68\xc4\xff" * size for _ in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


PNG = png()
nav = os.path.join(root, "navigation")
meta = {"schemaVersion": 1, "spaceOrder": [], "categoryOrder": [], "spaces": {}, "categories": {}, "items": {}}
words = ["设计", "文档", "工具", "会议", "代码", "资料"]
per_category = links // categories
extra = links % categories
n = 0
for c in range(categories):
    s = c * spaces // categories
    space_folder = "默认" if s == 0 else "空间%d" % s
    space_id = "nav-space-default" if s == 0 else "navigation/" + space_folder
    if space_id not in meta["spaces"]:
        meta["spaceOrder"].append(space_id)
        meta["spaces"][space_id] = {"name": "默认" if s == 0 else space_folder, "categoryIds": []}
    category_folder = "分组%02d %s" % (c, words[c % len(words)])
    category_id = "navigation/%s/%s" % (space_folder, category_folder)
    os.makedirs(os.path.join(nav, space_folder, category_folder), exist_ok=True)
    meta["categoryOrder"].append(category_id)
    meta["spaces"][space_id]["categoryIds"].append(category_id)
    order = []
    for _ in range(per_category + (1 if c < extra else 0)):
        title = "Site %d %s" % (n, words[n % len(words)])
        if n % 11 == 0:
            url = "localhost:%d/app" % (8000 + n % 100)
        elif n % 13 == 0:
            url = "/usr/bin/tool%d" % n
        else:
            url = "https://site%d.example/path?q=%d&x=y" % (n, n)
        path = os.path.join(nav, space_folder, category_folder, title + ".txt")
        body = "url: %s\n" % url
        if n % 5 == 0:
            body += "favorite: true\n"
        body += "---\n"
        if n % 2 == 0:
            body += "说明 <%d> & \"quoted\" text for link %d\n" % (n, n)
        with open(path, "w", encoding="utf-8") as f:
            f.write(body)
        if n % 10 == 0:
            with open(os.path.join(nav, space_folder, category_folder, title + ".icon.png"), "wb") as f:
                f.write(PNG)
        item_id = category_id + "/" + title + ".txt"
        order.append(item_id)
        entry = {}
        if n % 3 == 0:
            entry["tags"] = ["tag%d" % (n % 17), "常用"]
        if n % 7 == 0:
            entry["emoji"] = "🔗"
        if entry:
            meta["items"][item_id] = entry
        n += 1
    meta["categories"][category_id] = {"description": "分组 %d 的说明" % c, "itemOrder": order}
with open(os.path.join(nav, "meta.json"), "w", encoding="utf-8") as f:
    json.dump(meta, f, ensure_ascii=False, indent=2)
