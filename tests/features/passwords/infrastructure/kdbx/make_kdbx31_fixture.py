"""Fills a KDBX 3.1 file (made by keepassxc-cli db-create) with pykeepass,
which saves it as KDBX 3.1 again, for the reader and import tests.

Usage: make_kdbx31_fixture.py PATH PASSWORD MODE
MODE: aes (AES-256 outer cipher, Salsa20 inner stream) or chacha20
(ChaCha20 outer cipher and inner stream); both gzip.
"""
import base64
import hashlib
import os
import struct
import sys

from pykeepass import PyKeePass

path, password, mode = sys.argv[1:4]
kp = PyKeePass(path, password=password)
if kp.version != (3, 1):
    raise SystemExit("expected a KDBX 3.1 file, got %r" % (kp.version,))

outer = kp.add_group(kp.root_group, "Outer")
inner = kp.add_group(outer, "内层")
one = kp.add_entry(inner, "条目一", "user1", " pw one ", url="https://one.example", notes="n1\nn2",
                   tags=["a", "b"])
one.set_custom_property("Extra field", "extra value")
one.set_custom_property("PIN", "1234")
binary = kp.add_binary(b"attachment \x00\x01\x02 bytes" * 50, compressed=True, protected=True)
one.add_attachment(binary, "note.bin")
top = kp.add_entry(kp.root_group, "Top", "user2", "pw-two", tags=["solo"])
top.save_history()
top.password = "pw-two-new"
top.save_history()
top.title = "Top renamed"
trashed = kp.add_entry(outer, "Trashed", "user3", "pw-three")
kp.trash_entry(trashed)
kp.add_entry(outer, "After", "user4", "pw-four")

header = kp.kdbx.header.value.dynamic_header
# Few AES-KDF rounds keep the later opens quick.
header.transform_rounds.data = 6000
if mode == "chacha20":
    header.cipher_id.data = "chacha20"
    header.encryption_iv.data = os.urandom(12)
    header.protected_stream_id.data = "chacha20"
elif mode != "aes":
    raise SystemExit("unknown mode " + mode)

# Drop the cached header bytes and keys so that the changed settings are
# used, save, then store the new header's SHA-256 in the document (the
# check a KDBX 3.1 reader makes) and save again with the same header.
del kp.kdbx.header["data"]
for key in ("transformed_key", "master_key", "sha256", "cred_check"):
    if key in kp.kdbx.body:
        del kp.kdbx.body[key]
kp.save()
data = open(path, "rb").read()
pos = 12
while True:
    field, size = data[pos], struct.unpack("<H", data[pos + 1:pos + 3])[0]
    pos += 3 + size
    if field == 0:
        break
kp.tree.find("Meta/HeaderHash").text = base64.b64encode(hashlib.sha256(data[:pos]).digest()).decode()
kp.save()
if open(path, "rb").read()[:pos] != data[:pos]:
    raise SystemExit("the header changed on the second save")
