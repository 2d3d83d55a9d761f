#!/usr/bin/env python3
"""Reads a vertex cache file from its published layout, independently of the engine.

Current form: little-endian int32 magic 0xFABC, version, numFrames, firstFrame, lastFrame, then
slots of n vertices of three float32 each. Any other magic: the older form, int32 numFrames,
firstFrame, lastFrame, then the same slots. Usage: dyn_cache_read.py FILE N SLOT COUNT
Prints "form numFrames firstFrame lastFrame" and then the first COUNT vertices of the slot, one a
line.
"""
import struct
import sys

path, n, slot, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
data = open(path, "rb").read()
(magic,) = struct.unpack_from("<i", data, 0)
if magic == 0xFABC:
    _, version, frames, first, last = struct.unpack_from("<5i", data, 0)
    form, header = "current", 20
else:
    frames, first, last = struct.unpack_from("<3i", data, 0)
    form, header = "older", 12
print(form, frames, first, last)
offset = header + slot * n * 12
for i in range(min(n, count)):
    print("%g %g %g" % struct.unpack_from("<3f", data, offset + 12 * i))
