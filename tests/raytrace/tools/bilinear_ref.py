#!/usr/bin/env python3
"""Nearest ray hits on bilinear patches, for the ray kernel's tests.

Written from the published ray / bilinear-patch equations (Ramsey, Potter and Hansen, 2004):
P(u, v) = a u v + b u + c v + d with a = V2 - V3 - V1 + V0, b = V1 - V0, c = V3 - V0, d = V0.
Setting P(u, v) = O + t D and eliminating t with two of the coordinate equations gives
A2 v + A1 = 0 and B2 v + B1 = 0 with A1, A2, B1, B2 linear in u, hence a quadratic in u. Each
root in [0, 1] gives v and t; the nearest hit with t > 0 wins. Computed in double precision.

Input: one line per ray, 18 numbers: V0 V1 V2 V3 O D (x y z each).
Output: one line per ray: hit (0 or 1), u, v, t.
"""
import sys

import numpy as np


def intersect(V, O, D):
    a = V[2] - V[3] - V[1] + V[0]
    b = V[1] - V[0]
    c = V[3] - V[0]
    d = V[0] - O
    # Eliminate t between x and z, and between y and z (the paper's choice of planes).
    A1 = a[0] * D[2] - a[2] * D[0]
    B1 = b[0] * D[2] - b[2] * D[0]
    C1 = c[0] * D[2] - c[2] * D[0]
    D1 = d[0] * D[2] - d[2] * D[0]
    A2 = a[1] * D[2] - a[2] * D[1]
    B2 = b[1] * D[2] - b[2] * D[1]
    C2 = c[1] * D[2] - c[2] * D[1]
    D2 = d[1] * D[2] - d[2] * D[1]
    # v (A1 u + C1) + B1 u + D1 = 0 and v (A2 u + C2) + B2 u + D2 = 0.
    qa = A2 * B1 - A1 * B2
    qb = A2 * D1 - A1 * D2 + C2 * B1 - C1 * B2
    qc = C2 * D1 - C1 * D2
    if abs(qa) < 1e-12:
        roots = [] if abs(qb) < 1e-15 else [-qc / qb]
    else:
        disc = qb * qb - 4 * qa * qc
        if disc < 0:
            return None
        s = np.sqrt(disc)
        roots = [(-qb - s) / (2 * qa), (-qb + s) / (2 * qa)]
    best = None
    for u in roots:
        if not (0 <= u <= 1):
            continue
        den1 = A1 * u + C1
        den2 = A2 * u + C2
        if abs(den2) > abs(den1):
            v = -(B2 * u + D2) / den2
        else:
            v = -(B1 * u + D1) / den1
        if not (0 <= v <= 1):
            continue
        P = a * u * v + b * u + c * v + V[0]
        axis = int(np.argmax(np.abs(D)))
        t = (P[axis] - O[axis]) / D[axis]
        if t > 0 and (best is None or t < best[2]):
            best = (u, v, t)
    return best


def main():
    out = []
    with open(sys.argv[1]) as rays:
        for line in rays:
            n = np.array([float(x) for x in line.split()], dtype=np.float64).reshape(6, 3)
            hit = intersect(n[:4], n[4], n[5])
            if hit is None:
                out.append("0 0 0 0")
            else:
                out.append("1 %.12g %.12g %.12g" % hit)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
