"""Writes the zip cases into a folder, with what Python's zipfile makes of
each one beside it (cases.json): the members' names, methods, sizes, offsets
and bytes, or the error zipfile gives."""
import base64, io, json, struct, sys, zipfile

out = sys.argv[1]
cases = {}

def archive(build, **kw):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", **kw) as z:
        build(z)
    return bytearray(buf.getvalue())

def write(name, data):
    with open(f"{out}/{name}.zip", "wb") as f:
        f.write(data)
    seen = {"entries": None}
    try:
        with zipfile.ZipFile(io.BytesIO(bytes(data))) as z:
            entries = []
            for i in z.infolist():
                e = {"name": i.filename, "method": i.compress_type, "compressed": i.compress_size,
                     "size": i.file_size, "offset": i.header_offset}
                try:
                    e["data"] = base64.b64encode(z.read(i)).decode()
                except Exception as err:
                    e["error"] = type(err).__name__
                entries.append(e)
            seen["entries"] = entries
    except Exception as err:
        seen["error"] = type(err).__name__
    cases[name] = seen

text = b"The ferry leaves at noon. " * 40
write("stored", archive(lambda z: (z.writestr("a.txt", text), z.writestr("dir/b.txt", b"beta")),
                        compression=zipfile.ZIP_STORED))
write("deflated", archive(lambda z: (z.writestr("a.txt", text), z.writestr("c.xml", b"<x>gamma</x>")),
                          compression=zipfile.ZIP_DEFLATED))

def commented(z):
    z.writestr("a.txt", text)
    z.comment = b"c" * 65535
write("long_comment", archive(commented, compression=zipfile.ZIP_DEFLATED))

# A comment that holds an end record of its own, nearer the end than the real
# one, pointing at nothing: that record is taken, so nothing is listed.
def fake_end(z):
    z.writestr("a.txt", text)
    z.comment = b"xx" + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1, 46, 9999, 0) + b"yy"
write("fake_end_in_comment", archive(fake_end, compression=zipfile.ZIP_DEFLATED))

# The central directory cut after its first record.
good = archive(lambda z: (z.writestr("a.txt", text), z.writestr("b.txt", b"beta")), compression=zipfile.ZIP_DEFLATED)
cd = struct.unpack_from("<I", good, len(good) - 22 + 16)[0]
first = 46 + struct.unpack_from("<H", good, cd + 28)[0]
truncated = good[: cd + first + 10] + good[len(good) - 22:]
write("truncated_central", truncated)

# A name that is not UTF-8 (flag bit 11 clear, cp437 to zipfile).
raw = archive(lambda z: z.writestr("caf\u00e9.txt", b"latin"), compression=zipfile.ZIP_STORED)
raw = raw.replace("caf\u00e9.txt".encode(), b"caf\xe9.txt\x00")
for at in range(len(raw) - 4):
    if raw[at:at + 4] in (b"PK\x01\x02", b"PK\x03\x04"):
        flag_at = at + (8 if raw[at + 2] == 1 else 6)
        struct.pack_into("<H", raw, flag_at, struct.unpack_from("<H", raw, flag_at)[0] & ~0x800)
write("non_utf8_name", raw)

write("bzip2_method12", archive(lambda z: z.writestr("a.txt", text), compression=zipfile.ZIP_BZIP2))

# A deflated member whose recorded size is 0.
zero = archive(lambda z: z.writestr("a.txt", text), compression=zipfile.ZIP_DEFLATED)
cd = struct.unpack_from("<I", zero, len(zero) - 22 + 16)[0]
struct.pack_into("<I", zero, cd + 24, 0)
write("deflate_size_zero", zero)

# A local header whose extra field is longer than the central record says.
def local_extra(z):
    info = zipfile.ZipInfo("a.txt")
    info.compress_type = zipfile.ZIP_DEFLATED
    info.extra = b"\x99\x99\x04\x00abcd"
    z.writestr(info, text)
lx = archive(local_extra)
cd = struct.unpack_from("<I", lx, len(lx) - 22 + 16)[0]
extra_len = struct.unpack_from("<H", lx, cd + 30)[0]
# Drop the extra field from the central record only.
lx = lx[: cd + 30] + struct.pack("<H", 0) + lx[cd + 32: cd + 46 + 5] + lx[cd + 46 + 5 + extra_len:]
struct.pack_into("<I", lx, len(lx) - 22 + 12, 46 + 5)
write("local_lengths_differ", lx)

# A member that inflates to more than its recorded size.
big = archive(lambda z: z.writestr("a.txt", text), compression=zipfile.ZIP_DEFLATED)
cd = struct.unpack_from("<I", big, len(big) - 22 + 16)[0]
struct.pack_into("<I", big, cd + 24, 100)
write("size_smaller_than_stream", big)

json.dump(cases, open(f"{out}/cases.json", "w"))
