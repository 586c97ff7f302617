"""Gives one entry of a KDBX file what only other KDBX programs set, the way
a user of such a program would: a custom string field, a custom icon, an
auto-type sequence with a window association and a custom data item. The
database also gets a deleted-object record. Saved with pykeepass in the
file's own version.

Usage: add_kdbx_extras.py PATH PASSWORD ENTRY_TITLE
"""
import base64
import datetime
import struct
import sys
import uuid

from lxml import etree
from pykeepass import PyKeePass

path, password, title = sys.argv[1:4]
kp = PyKeePass(path, password=password)
entry = kp.find_entries(title=title, first=True)
if entry is None:
    raise SystemExit("no entry titled " + title)

entry.set_custom_property("Extra field", "extra value")

# A 1x1 PNG as the custom icon.
png = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")
icon_uuid = base64.b64encode(uuid.UUID("11111111-2222-4333-8444-555555555555").bytes).decode()
meta = kp.tree.find("Meta")
icons = meta.find("CustomIcons")
if icons is None:
    icons = etree.SubElement(meta, "CustomIcons")
icon = etree.SubElement(icons, "Icon")
etree.SubElement(icon, "UUID").text = icon_uuid
etree.SubElement(icon, "Data").text = base64.b64encode(png).decode()
element = entry._element
custom_icon = element.find("CustomIconUUID")
if custom_icon is None:
    custom_icon = etree.Element("CustomIconUUID")
    element.find("IconID").addnext(custom_icon)
custom_icon.text = icon_uuid

auto_type = element.find("AutoType")
if auto_type is None:
    auto_type = etree.SubElement(element, "AutoType")
    etree.SubElement(auto_type, "Enabled").text = "True"
    etree.SubElement(auto_type, "DataTransferObfuscation").text = "0"
sequence = auto_type.find("DefaultSequence")
if sequence is None:
    sequence = etree.SubElement(auto_type, "DefaultSequence")
sequence.text = "{USERNAME}{TAB}{PASSWORD}{ENTER}"
association = etree.SubElement(auto_type, "Association")
etree.SubElement(association, "Window").text = "Mail - Browser"
etree.SubElement(association, "KeystrokeSequence").text = "{PASSWORD}{ENTER}"

custom_data = element.find("CustomData")
if custom_data is None:
    custom_data = etree.Element("CustomData")
    element.find("Times").addnext(custom_data)
item = etree.SubElement(custom_data, "Item")
etree.SubElement(item, "Key").text = "OtherProgram.Setting"
etree.SubElement(item, "Value").text = "kept"

root = kp.tree.find("Root")
deleted = root.find("DeletedObjects")
if deleted is None:
    deleted = etree.SubElement(root, "DeletedObjects")
gone = etree.SubElement(deleted, "DeletedObject")
etree.SubElement(gone, "UUID").text = base64.b64encode(
    uuid.UUID("66666666-7777-4888-8999-aaaaaaaaaaaa").bytes).decode()
deleted_at = datetime.datetime(2025, 1, 2, 3, 4, 5)
if kp.version >= (4, 0):
    seconds = int((deleted_at - datetime.datetime(1, 1, 1)).total_seconds())
    etree.SubElement(gone, "DeletionTime").text = base64.b64encode(struct.pack("<q", seconds)).decode()
else:
    etree.SubElement(gone, "DeletionTime").text = deleted_at.isoformat() + "Z"

kp.save()
