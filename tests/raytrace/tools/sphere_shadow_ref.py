#!/usr/bin/env python3
"""Shadow verdicts of points under a sphere, for the ray queries' tests.

A segment from each point to the light is tested against two spheres of one centre: the sphere the
tessellated one is inscribed in (radius R) and the one inscribed in it (radius r). With
f = O - C and |O + t D - C|^2 = rho^2 a quadratic in t, the segment meets a sphere when a root lies in
[0, 1] (D spans the whole segment). Computed in double precision over all points at once.

Arguments: points file (one "x y z" per line), light x y z, centre x y z, R, r.
Output: one line per point: 1 blocked for certain, 0 clear for certain, 2 undecided (between the
spheres).
"""
import sys

import numpy as np


def meets(O, D, C, rho):
    f = O - C
    a = np.einsum("ij,ij->i", D, D)
    b = 2 * np.einsum("ij,ij->i", f, D)
    c = np.einsum("ij,ij->i", f, f) - rho * rho
    disc = b * b - 4 * a * c
    root = np.sqrt(np.maximum(disc, 0))
    t0 = (-b - root) / (2 * a)
    t1 = (-b + root) / (2 * a)
    # The segment meets the ball when it enters before its end and leaves after its start.
    return (disc >= 0) & (t0 <= 1) & (t1 >= 0)


def main():
    points = np.loadtxt(sys.argv[1], ndmin=2)
    light = np.array([float(v) for v in sys.argv[2:5]])
    centre = np.array([float(v) for v in sys.argv[5:8]])
    outer, inner = float(sys.argv[8]), float(sys.argv[9])
    D = light[None, :] - points
    certain = meets(points, D, centre, inner)
    possible = meets(points, D, centre, outer)
    verdict = np.where(certain, 1, np.where(possible, 2, 0))
    sys.stdout.write("\n".join(str(v) for v in verdict) + "\n")


if __name__ == "__main__":
    main()
