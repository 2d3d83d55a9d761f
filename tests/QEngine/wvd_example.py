#!/usr/bin/env python3
"""Writes the worked example of a binary morph data file: kind 0, one morph "Smile" of "Head",
500 vertices, vertex 7 moved by (0.5, 0, -0.25) and vertex 8 by (0, 1, 0). Built field by field
from the file layout with struct, without any of the program's code."""
import struct
import sys


def pstr(text):
    data = text.encode("latin-1")[:255]
    return struct.pack(">B", len(data)) + data


records = pstr("Smile") + pstr("Head") + struct.pack(">II", 500, 39)
info = struct.pack(">I", 1) + records
data = struct.pack(">I", 2)
data += struct.pack(">Ifff", 7, 0.5, 0.0, -0.25)
data += struct.pack(">Ifff", 8, 0.0, 1.0, 0.0)
blob = b"KVMD" + struct.pack(">II", 1, 0) + struct.pack(">I", len(info)) + info + data
assert len(blob) == 75
with open(sys.argv[1], "wb") as out:
    out.write(blob)
