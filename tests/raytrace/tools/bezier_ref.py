#!/usr/bin/env python3
"""Points of bicubic Bezier patches by de Casteljau's construction, for the ray kernel's tests.

Input: one line per patch, 48 numbers: the 4 x 4 control points row after row (u along a row),
x y z each.
Output: one line per patch: the 16 points at u, v in 0, 1/3, 2/3, 1 (u fastest), x y z each.
Computed in double precision.
"""
import sys

import numpy as np


def casteljau(points, t):
    """The point at t of the cubic whose control points are the rows of `points`."""
    p = np.array(points, dtype=np.float64)
    while len(p) > 1:
        p = (1 - t) * p[:-1] + t * p[1:]
    return p[0]


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            values = [float(x) for x in line.split()]
            if len(values) != 48:
                continue
            grid = np.array(values).reshape(4, 4, 3)
            out = []
            for j in range(4):
                for i in range(4):
                    rows = [casteljau(grid[r], i / 3) for r in range(4)]
                    out.extend(casteljau(rows, j / 3))
            print(" ".join("%.9g" % x for x in out))


if __name__ == "__main__":
    main()
