"""Makes a small KDBX 4 file with pykeepass for the reader tests.

Usage: make_pykeepass_fixture.py PATH PASSWORD MODE
MODE: argon2id-chacha20 (Argon2id KDF, ChaCha20 outer cipher) or aeskdf
(AES-KDF, AES-256 outer cipher).
"""
import os
import sys

from construct import Container
from pykeepass import create_database

path, password, mode = sys.argv[1:4]
kp = create_database(path, password=password)
header = kp.kdbx.header.value.dynamic_header
kdf = header.kdf_parameters.data.dict
if mode == "argon2id-chacha20":
    header.cipher_id.data = "chacha20"
    header.encryption_iv.data = os.urandom(12)
    kdf["$UUID"].value = bytes.fromhex("9e298b1956db4773b23dfc3ec6f0a1e6")
    kdf["M"].value = 1 << 20
    kdf["I"].value = 2
    kdf["P"].value = 1
elif mode == "aeskdf":
    for key in list(kdf.keys()):
        if key not in ("$UUID", "S"):
            del kdf[key]
    kdf["$UUID"].value = bytes.fromhex("c9d9f39a628a4460bf740d08c18a4fea")
    kdf["R"] = Container(type=5, key="R", value=1000, next_byte=0)
    kdf["S"].next_byte = 5
else:
    raise SystemExit("unknown mode " + mode)

outer = kp.add_group(kp.root_group, "Outer")
inner = kp.add_group(outer, "内层")
kp.add_entry(inner, "条目一", "user1", " pw one ", url="https://one.example", notes="n1\nn2", tags=["a", "b"])
top = kp.add_entry(kp.root_group, "Top", "user2", "pw-two", tags=["solo"])
top.save_history()
top.password = "pw-two-new"
trashed = kp.add_entry(outer, "Trashed", "user3", "pw-three")
kp.trash_entry(trashed)
kp.add_entry(outer, "After", "user4", "pw-four")

# Drop the cached header bytes and keys so that the changed KDF and cipher
# are used for the save.
del kp.kdbx.header["data"]
for key in ("transformed_key", "master_key", "sha256", "cred_check"):
    del kp.kdbx.body[key]
kp.save()
