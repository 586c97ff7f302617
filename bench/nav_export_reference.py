#!/usr/bin/env python3
"""The navigation export page written by python3 from the same files, for
bench/nav_export.sh:

    nav_export_reference.py ROOT OUT_DIR TEMPLATE_HTML

Reads the bookmark tree of ROOT (meta.json lists every order, as the
fixture writes it), builds the same page as the program and writes it to
OUT_DIR under the same name. The page's style and script blocks are taken
from TEMPLATE_HTML (a page the program wrote) before the clock starts.
Prints "elapsed_us N" to standard error.
"""
import json
import os
import re
import sys
import time
from urllib.parse import quote, urlsplit

root, out_dir, template = sys.argv[1], sys.argv[2], sys.argv[3]
page = open(template, encoding="utf-8").read()
STYLE = page[page.index("<style>\n") + 8:page.index("</style>\n")]
SCRIPT = page[page.index("<script>\n") + 9:page.index("</script>\n")]
IPV4 = re.compile(r"^\d{1,3}(\.\d{1,3}){3}$")


def esc(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&#39;"))


def local(target):
    t = target.strip().lower()
    if not t:
        return False
    if t.startswith("http://localhost") or t.startswith("https://localhost"):
        return True
    host = urlsplit(t).hostname or ""
    if not host:
        return True
    return host == "localhost" or (IPV4.match(host) is not None and all(int(p) <= 255 for p in host.split(".")))


def parse_item(text):
    lines = text.replace("\r\n", "\n").split("\n")
    header, body, sep = {}, [], False
    for line in lines:
        if sep:
            body.append(line)
            continue
        stripped = line.rstrip()
        if stripped.strip() == "---":
            sep = True
            continue
        if ":" in stripped:
            key, value = stripped.split(":", 1)
            if key.strip():
                header[key.strip().lower()] = value.strip()
    return header.get("url", "").strip(), header.get("favorite", "").lower() == "true", "\n".join(body).strip()


def build_item(out, item):
    title = item["title"].strip() or item["url"].strip()
    emoji = item["emoji"]
    fallback = "&#128279;" if local(item["url"]) else "&#127760;"
    parts = [title]
    if item["description"]:
        parts.append(item["description"])
    parts += [t.strip() for t in item["tags"] if t.strip()]
    if item["url"].strip():
        parts.append(item["url"].strip())
    out.append('<li class="item" data-item data-search="%s">' % esc(" ".join(parts).lower()))
    out.append('<span class="item-icon">')
    if item["icon"]:
        out.append('<img data-icon src="%s" alt="" loading="lazy">' % esc("file://" + quote(item["icon"], safe="/")))
        out.append('<span class="icon-fallback" hidden>%s</span>' % (esc(emoji) if emoji else fallback))
    elif emoji:
        out.append('<span class="icon-fallback">%s</span>' % esc(emoji))
    else:
        out.append('<span class="icon-fallback">%s</span>' % fallback)
    out.append("</span>")
    out.append('<span class="item-body">')
    out.append('<span class="item-title">')
    out.append('<a href="%s" target="_blank" rel="noreferrer noopener">%s</a>' % (esc(item["url"].strip()), esc(title)))
    if item["favorite"]:
        out.append('<span class="star" title="已收藏">&#9733;</span>')
    out.append("</span>")
    if item["description"]:
        out.append('<span class="item-description">%s</span>' % esc(item["description"]))
    tags = [t.strip() for t in item["tags"] if t.strip()]
    if tags:
        out.append('<span class="item-tags">')
        out += ['<span class="tag">#%s</span>' % esc(t) for t in tags]
        out.append("</span>")
    out.append("</span>")
    out.append("</li>")


started = time.perf_counter_ns()
meta = json.load(open(os.path.join(root, "navigation", "meta.json"), encoding="utf-8"))
spaces = []
for space_id in meta["spaceOrder"]:
    entry = meta["spaces"][space_id]
    categories = []
    for category_id in entry["categoryIds"]:
        cat_entry = meta["categories"].get(category_id, {})
        items = []
        for item_id in cat_entry.get("itemOrder", []):
            path = root + "/" + item_id
            url, favorite, description = parse_item(open(path, encoding="utf-8").read())
            if not url:
                continue
            icon = path[:-4] + ".icon.png"
            item_entry = meta["items"].get(item_id, {})
            items.append({"title": os.path.basename(path)[:-4], "url": url, "favorite": favorite,
                          "description": description, "tags": item_entry.get("tags", []),
                          "emoji": item_entry.get("emoji", "").strip(),
                          "icon": icon if os.path.isfile(icon) else ""})
        if items:
            categories.append({"name": category_id.rsplit("/", 1)[1],
                               "description": cat_entry.get("description", "").strip(), "items": items})
    spaces.append({"name": "默认" if space_id == "nav-space-default" else entry["name"].strip(),
                   "description": entry.get("description", "").strip(), "categories": categories})

title = spaces[0]["name"] if len(spaces) == 1 else "导航"
out = ["<!DOCTYPE html>", '<html lang="zh-CN">', "<head>", '<meta charset="utf-8">',
       '<meta name="viewport" content="width=device-width, initial-scale=1">', "<title>%s</title>" % esc(title),
       "<style>"]
text = "\n".join(out) + "\n" + STYLE
out = ["</style>", "</head>", "<body>", '<div class="layout">']
if len(spaces) > 1:
    out += ['<aside class="sidebar">', "<h1>导航空间</h1>", '<nav class="space-list">']
    for i, s in enumerate(spaces):
        out.append('<button type="button" class="space-button" data-space-target="s%d"%s>'
                   % (i, ' aria-current="true"' if i == 0 else ""))
        out.append('<span class="space-name">%s</span>' % esc(s["name"]))
        out.append('<span class="space-stats">%d 个分组 · %d 个链接</span>'
                   % (len(s["categories"]), sum(len(c["items"]) for c in s["categories"])))
        out.append("</button>")
    out += ["</nav>", "</aside>"]
out += ['<main class="content">', '<header class="toolbar">',
        '<input id="nav-search" type="search" placeholder="搜索分组和链接" autocomplete="off">', "</header>"]
for i, s in enumerate(spaces):
    out.append('<section class="space-section" data-space="s%d"%s>' % (i, " hidden" if len(spaces) > 1 and i else ""))
    out.append("<h2>%s</h2>" % esc(s["name"]))
    if s["description"]:
        out.append('<p class="space-description">%s</p>' % esc(s["description"]))
    if not s["categories"]:
        out.append('<p class="empty">这个空间还没有分组。</p>')
    for c in s["categories"]:
        out.append('<article class="category" data-category>')
        out.append("<h3>%s</h3>" % esc(c["name"]))
        if c["description"]:
            out.append('<p class="category-description">%s</p>' % esc(c["description"]))
        out.append('<ul class="item-list">')
        for item in c["items"]:
            build_item(out, item)
        out.append("</ul>")
        out.append("</article>")
    out.append("</section>")
out += ["</main>", "</div>", "<script>"]
text += "\n".join(out) + "\n" + SCRIPT + "</script>\n</body>\n</html>\n"
os.makedirs(out_dir, exist_ok=True)
with open(os.path.join(out_dir, "导航-20260101-000000.html"), "w", encoding="utf-8") as f:
    f.write(text)
    f.flush()
    os.fsync(f.fileno())
print("elapsed_us %d" % ((time.perf_counter_ns() - started) // 1000), file=sys.stderr)
