#!/usr/bin/env python3
"""Walks a render job's binary objects file from its layout alone and prints what it holds.

Layout (all values 4 bytes, little-endian): header int 1, int 0; then per object: u32 flags,
int kind (1..5), [2 x 4 bytes st reference when flags & 0x200], int attribute, [int motion
samples when flags & 0x400, else 1], [float screen-move factor when 0x800], [float blur factor
when 0x1000]; then the geometry: with flags & 0x40, four 56-byte polygon vertices per sample;
else nothing for a culled object (flags & 1) or kind 2; else per sample int nu, int nv,
nu * nv 108-byte vertices and, for kind 4 with a grid, a 120-byte curve record.

Prints "objects N", "kinds k1,k2,...", "vertices V" and "end exact" when the walk stops on the
file's last byte ("end short" or "end trailing B" otherwise).
"""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    at = 0

    def take(fmt):
        nonlocal at
        size = struct.calcsize(fmt)
        if at + size > len(data):
            raise EOFError
        values = struct.unpack_from(fmt, data, at)
        at += size
        return values

    kinds = []
    vertices = 0
    try:
        one, zero = take("<ii")
        if (one, zero) != (1, 0):
            print("bad header", one, zero)
            return 1
        while at < len(data):
            flags, kind = take("<Ii")
            if flags & 0x200:
                take("<ff")
            take("<i")
            samples = take("<i")[0] if flags & 0x400 else 1
            if flags & 0x800:
                take("<f")
            if flags & 0x1000:
                take("<f")
            kinds.append(kind)
            if flags & 0x40:
                take("<%dx" % (4 * 56 * samples))
                vertices += 4 * samples
            elif flags & 1 or kind == 2:
                pass
            else:
                for _ in range(samples):
                    nu, nv = take("<ii")
                    if nu > 0 and nv > 0:
                        take("<%dx" % (108 * nu * nv))
                        vertices += nu * nv
                        if kind == 4:
                            take("<120x")
    except EOFError:
        print("objects", len(kinds))
        print("end short")
        return 1
    print("objects", len(kinds))
    print("kinds", ",".join(str(k) for k in kinds))
    print("vertices", vertices)
    print("end exact")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
