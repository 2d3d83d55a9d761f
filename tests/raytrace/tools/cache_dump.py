#!/usr/bin/env python3
"""Reads an irradiance or occlusion cache file with Python's struct module, for the cache tests.

Usage: cache_dump.py irradiance|occlusion FILE
Output: the header float, then one line per record, fields in file order, floats as %.9g:
  irradiance: tag storedRadius P(3) N(3) E(3) rotational(9) translational(9) V(3)
  occlusion:  radius P(3) N(3) occlusion
A trailing partial record is reported as "partial N" (N its bytes) and not read.
"""
import struct
import sys

LAYOUTS = {"irradiance": "<i31f", "occlusion": "<8f"}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    layout = LAYOUTS[kind]
    size = struct.calcsize(layout)
    with open(path, "rb") as f:
        data = f.read()
    (header,) = struct.unpack_from("<f", data, 0)
    print("%.9g" % header)
    offset = 4
    while offset + size <= len(data):
        fields = struct.unpack_from(layout, data, offset)
        print(" ".join(str(v) if isinstance(v, int) else "%.9g" % v for v in fields))
        offset += size
    if offset < len(data):
        print("partial %d" % (len(data) - offset))


if __name__ == "__main__":
    main()
