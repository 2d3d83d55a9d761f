#!/usr/bin/env python3
"""Real spherical harmonics of bands 0 to 2, for the image-light tests.

Built on scipy.special.sph_harm (complex, with the Condon-Shortley phase): for m > 0 the real
function is sqrt(2) (-1)^m Re Y_l^m, for m < 0 sqrt(2) (-1)^m Im Y_l^|m|, for m = 0 Y_l^0.
Order: (0,0), (1,-1), (1,0), (1,1), (2,-2), (2,-1), (2,0), (2,1), (2,2).

Input: lines of a unit direction x y z. Output: nine values per line.
"""
import math
import sys

from scipy.special import sph_harm

ORDER = [(0, 0), (1, -1), (1, 0), (1, 1), (2, -2), (2, -1), (2, 0), (2, 1), (2, 2)]


def real_sh(l, m, azimuth, polar):
    if m == 0:
        return sph_harm(0, l, azimuth, polar).real
    y = sph_harm(abs(m), l, azimuth, polar)
    sign = -1.0 if abs(m) % 2 else 1.0
    return math.sqrt(2) * sign * (y.real if m > 0 else y.imag)


def main():
    out = []
    for line in open(sys.argv[1]):
        parts = line.split()
        if len(parts) != 3:
            continue
        x, y, z = (float(v) for v in parts)
        polar = math.acos(max(-1.0, min(1.0, z)))
        azimuth = math.atan2(y, x)
        out.append(" ".join("%.9g" % real_sh(l, m, azimuth, polar) for l, m in ORDER))
    print("\n".join(out))


if __name__ == "__main__":
    main()
