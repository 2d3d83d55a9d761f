#!/usr/bin/env python3
# The single-scattering lobe, the depth cue and the uniform medium, transcribed independently in
# float64 numpy from their formulas; reads the test's file of parameter sets with our results and
# prints the largest difference from ours and the number of sets.
#
# File layout (little-endian float32 records, one int32 count of each kind first):
#   lobes:  A(3) B(3) N(3) g k tau ours
#   cues:   dist s0 s1 Ci(3) F(3) ours(3)
#   media:  dist rho Ci(3) Cv(3) lights(1) then 3 x (Cl(3) ClAmbient(3) ClVis(3)) ours(3)
import struct
import sys

import numpy as np


def lobe(r):
    A, B, N = r[0:3], r[3:6], r[6:9]
    g, k, tau = r[9], r[10], r[11]
    ca, cb = abs(np.dot(A, N)), abs(np.dot(B, N))
    phase = (1 - g * g) / (1 + g * g + 2 * g * np.dot(A, B)) ** 1.5
    return phase * k / (ca + cb) * (1 - np.exp(-(1 / ca + 1 / cb) * tau))


def cue(r):
    dist, s0, s1 = r[0], r[1], r[2]
    ci, f = r[3:6], r[6:9]
    if dist <= s0:
        return ci
    if s1 <= dist or s1 == s0:
        return f
    return ci + (f - ci) * (dist - s0) / (s1 - s0)


def medium(r):
    dist, rho = r[0], r[1]
    ci, cv = r[2:5], r[5:8]
    n = int(r[8])
    t = np.exp(-rho * dist)
    v = np.zeros(3)
    for i in range(n):
        base = 9 + 9 * i
        cl, amb, vis = r[base:base + 3], r[base + 3:base + 6], r[base + 6:base + 9]
        term = (cl + amb) * vis * cv
        v = (1 - t) * term + t * v
    a = np.clip(v, 0, 1)
    return ci * (1 - a) + v


def main():
    data = open(sys.argv[1], "rb").read()
    lobes, cues, media = struct.unpack_from("<3i", data, 0)
    offset = 12
    worst = 0.0
    rows = np.frombuffer(data, "<f4", lobes * 13, offset).reshape(lobes, 13).astype(np.float64)
    offset += 4 * lobes * 13
    for r in rows:
        worst = max(worst, abs(lobe(r) - r[12]) / max(1.0, abs(lobe(r))))
    rows = np.frombuffer(data, "<f4", cues * 12, offset).reshape(cues, 12).astype(np.float64)
    offset += 4 * cues * 12
    for r in rows:
        worst = max(worst, float(np.max(np.abs(cue(r) - r[9:12]))))
    width = 9 + 27 + 3
    rows = np.frombuffer(data, "<f4", media * width, offset).reshape(media, width).astype(np.float64)
    for r in rows:
        worst = max(worst, float(np.max(np.abs(medium(r) - r[36:39]))))
    print("worst %.9g sets %d" % (worst, lobes + cues + media))


main()
