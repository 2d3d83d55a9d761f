#!/usr/bin/env python3
# Shadow-map coverage by the window rule, transcribed independently in float32 numpy: reads the
# test's file (map size, depths, random table, points with our coverage) and prints the largest
# difference from ours and the number of points.
#
# File layout (little-endian): int32 width, height, randoms, points; float32 depths[height][width];
# float32 random[randoms] (entry k is the table's value k); then per point float32 s, t, depth,
# bias, blur, coverage.
import struct
import sys

import numpy as np


def main():
    data = open(sys.argv[1], "rb").read()
    width, height, randoms, points = struct.unpack_from("<4i", data, 0)
    offset = 16
    depths = np.frombuffer(data, "<f4", width * height, offset).reshape(height, width)
    offset += 4 * width * height
    table = np.frombuffer(data, "<f4", randoms, offset)
    offset += 4 * randoms
    rows = np.frombuffer(data, "<f4", points * 6, offset).reshape(points, 6)
    f32 = np.float32
    half = f32(0.5)

    def corner(x, y, bias, blur, depth):
        r = int(float(blur) + 0.5)
        if r <= 0:
            return f32(0)
        n = k = 0
        q = 1
        for yy in range(y - r, y + r):
            for xx in range(x - r, x + r):
                n += 1
                if 1 <= xx < width - 1 and 1 <= yy < height - 1:
                    u = table[q]
                    q += 1
                    if depth > (depths[yy, xx] + bias) + (bias * half) * u:
                        k += 1
        return f32(k) / f32(n)

    worst = 0.0
    for s, t, depth, bias, blur, ours in rows:
        fx = f32(width - 1) * s
        fy = f32(height - 1) * t
        px, py = int(np.floor(fx)), int(np.floor(fy))
        c00 = corner(px, py, bias, blur, depth)
        c10 = corner(px + 1, py, bias, blur, depth)
        c01 = corner(px, py + 1, bias, blur, depth)
        c11 = corner(px + 1, py + 1, bias, blur, depth)
        ax, ay = fx - f32(px), fy - f32(py)
        a = c00 + (c10 - c00) * ax
        b = c01 + (c11 - c01) * ax
        worst = max(worst, abs(float(a + (b - a) * ay) - float(ours)))
    print("worst %.9g points %d" % (worst, points))


main()
