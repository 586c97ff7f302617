"""What a user of another KDBX program keeps in a vault file beside the
entries: groups without entries, group notes, icons and custom data, the
database's default user name and custom data, and an entry in the recycle
bin. Saved with pykeepass in the file's own version.

Usage:
  outside_kdbx_data.py add PATH PASSWORD            adds all of that
  outside_kdbx_data.py show PATH PASSWORD           prints it (and the entries) as JSON
  outside_kdbx_data.py describe PATH PASSWORD TEXT  sets the database description
"""
import base64
import json
import sys
import uuid

from lxml import etree
from pykeepass import PyKeePass


def custom_data(element):
    items = element.find("CustomData")
    if items is None:
        return {}
    return {item.findtext("Key"): item.findtext("Value") for item in items.findall("Item")}


def add_custom_data(element, key, value):
    items = element.find("CustomData")
    if items is None:
        items = etree.SubElement(element, "CustomData")
    item = etree.SubElement(items, "Item")
    etree.SubElement(item, "Key").text = key
    etree.SubElement(item, "Value").text = value


def add(kp):
    archive = kp.add_group(kp.root_group, "Archive", icon="12", notes="kept for 2019")
    add_custom_data(archive._element, "OtherProgram.GroupSetting", "folded")
    kp.add_group(archive, "2019", icon="1", notes="nothing here yet")
    mail = kp.find_groups(name="Mail", first=True)
    if mail is None:
        raise SystemExit("no group Mail")
    mail.notes = "mail accounts"
    meta = kp.tree.find("Meta")
    user = meta.find("DefaultUserName")
    if user is None:
        user = etree.SubElement(meta, "DefaultUserName")
    user.text = "alice"
    add_custom_data(meta, "OtherProgram.DatabaseSetting", "on")
    old = kp.add_entry(kp.root_group, "Old login", "old-user", "Old#Pass2019")
    kp.trash_entry(old)
    kp.save()


def show(kp):
    binned = kp.recyclebin_group
    groups = []
    for group in kp.groups:
        groups.append({
            "path": "/".join(group.path) if group.path else "",
            "uuid": str(group.uuid),
            "notes": group.notes or "",
            "icon": group.icon,
            "customData": custom_data(group._element),
            # Whole seconds: what KDBX 4 stores.
            "created": group.ctime.replace(microsecond=0).isoformat(),
            "modified": group.mtime.replace(microsecond=0).isoformat(),
        })
    entries = {}
    recycled = []
    for entry in kp.entries:
        if binned is not None and entry.group.uuid == binned.uuid:
            recycled.append(entry.title)
        else:
            entries[entry.title] = {"uuid": str(entry.uuid), "password": entry.password}
    meta = kp.tree.find("Meta")
    print(json.dumps({
        "groups": sorted(groups, key=lambda g: g["path"]),
        "defaultUserName": meta.findtext("DefaultUserName") or "",
        "metaCustomData": custom_data(meta),
        "recycled": sorted(recycled),
        "deleted": [str(uuid.UUID(bytes=base64.b64decode(e.findtext("UUID"))))
                    for e in kp.tree.findall("Root/DeletedObjects/DeletedObject")],
        "entries": entries,
    }, sort_keys=True))


def describe(kp, text):
    meta = kp.tree.find("Meta")
    description = meta.find("DatabaseDescription")
    if description is None:
        description = etree.SubElement(meta, "DatabaseDescription")
    description.text = text
    kp.save()


command, path, password = sys.argv[1:4]
database = PyKeePass(path, password=password)
if command == "add":
    add(database)
elif command == "describe":
    describe(database, sys.argv[4])
elif command == "show":
    show(database)
else:
    raise SystemExit("unknown command " + command)
