#!/usr/bin/env python3
"""Makes the committed seed corpus from tests/fixtures: every picture fixture,
each also declaring 50,000 x 50,000 pixels (a decompression bomb), PNG data
for the store, and a tiny store file of a few rows. Run from anywhere."""
import os
import shutil
import sqlite3
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))
pictures = os.path.join(here, "..", "tests", "fixtures", "pictures")
corpus = os.path.join(here, "corpus")
BOMB = 50000


def read(name):
    with open(os.path.join(pictures, name), "rb") as f:
        return bytearray(f.read())


def png_bomb(d):
    d[16:20] = struct.pack(">I", BOMB)
    d[20:24] = struct.pack(">I", BOMB)
    d[29:33] = struct.pack(">I", zlib.crc32(bytes(d[12:29])))
    return d


def jpeg_bomb(d):
    at = 2
    while at + 4 <= len(d):
        marker = d[at + 1]
        if marker in (0xC0, 0xC1, 0xC2):
            d[at + 5:at + 9] = struct.pack(">HH", BOMB, BOMB)
            break
        at += 2 + struct.unpack(">H", d[at + 2:at + 4])[0]
    return d


def gif_bomb(d):
    d[6:10] = struct.pack("<HH", BOMB, BOMB)
    at = 13 + ((3 << ((d[10] & 7) + 1)) if d[10] & 0x80 else 0)
    while d[at] == ord("!"):
        at += 2
        while d[at] != 0:
            at += 1 + d[at]
        at += 1
    d[at + 5:at + 9] = struct.pack("<HH", BOMB, BOMB)
    return d


def tiff_bomb(d):
    directory = struct.unpack("<I", d[4:8])[0]
    for i in range(struct.unpack("<H", d[directory:directory + 2])[0]):
        entry = directory + 2 + 12 * i
        if struct.unpack("<H", d[entry:entry + 2])[0] in (256, 257):
            d[entry + 8:entry + 12] = struct.pack("<I", BOMB)
    return d


def bmp_bomb(d):
    d[18:26] = struct.pack("<ii", BOMB, BOMB)
    return d


def pict_bomb(frame):
    def bomb(d):
        top, left = struct.unpack(">hh", d[frame:frame + 4])
        d[frame + 4:frame + 8] = struct.pack(">hh", top + 32000, left + 32000)
        return d
    return bomb


bombs = {".png": png_bomb, ".jpg": jpeg_bomb, ".jpeg": jpeg_bomb, ".jfif": jpeg_bomb, ".jpe": jpeg_bomb,
         ".gif": gif_bomb, ".tif": tiff_bomb, ".tiff": tiff_bomb, ".bmp": bmp_bomb, ".dib": bmp_bomb,
         ".pict": pict_bomb(512 + 2), ".pct": pict_bomb(512 + 2), ".pic": pict_bomb(2)}

for target in ("picture_format_fuzz", "picture_file_fuzz", "png_blob_fuzz", "store_fuzz"):
    shutil.rmtree(os.path.join(corpus, target), ignore_errors=True)
    os.makedirs(os.path.join(corpus, target))


def put(target, name, data):
    with open(os.path.join(corpus, target, name), "wb") as f:
        f.write(bytes(data))


for name in sorted(os.listdir(pictures)):
    data = read(name)
    ext = os.path.splitext(name)[1]
    for target in ("picture_format_fuzz", "picture_file_fuzz"):
        put(target, name, data)
        if ext in bombs:
            put(target, "bomb-" + name, bombs[ext](bytearray(data)))

png = read("sample.png")
put("png_blob_fuzz", "sample.png", png)
put("png_blob_fuzz", "bomb.png", png_bomb(bytearray(png)))

store = os.path.join(corpus, "store_fuzz", "tiny.rsd")
db = sqlite3.connect(store)
db.execute("create table Pictures ( ID integer NOT NULL PRIMARY KEY, Pic Blob, Text varchar)")
db.execute("create table Tabs ( ID integer NOT NULL PRIMARY KEY, Text varchar)")
for n in range(1, 12):
    db.execute("insert into Tabs values (?, ?)", (n, "Tab %d" % n))
db.execute("insert into Pictures values (1, ?, 'hello')", (bytes(png),))
db.execute("insert into Pictures values (2, ?, 'big')", (bytes(png_bomb(bytearray(png))),))
db.execute("insert into Pictures values (3, ?, 'gif')", (bytes(read("sample.gif")),))
db.execute("insert into Pictures values (4, NULL, 'none')")
db.commit()
db.execute("vacuum")
db.close()
