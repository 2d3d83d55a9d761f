#!/usr/bin/env python3
"""Oren and Nayar's qualitative rough-diffuse model, for a unit light of unit colour.

Reads lines "theta_i phi_i theta_r phi_r roughness" (radians; the normal is +z, theta measured
from it, phi the azimuth) and prints, one a line, cos(theta_i) (A + B max(0, cos(phi_i - phi_r))
sin(alpha) tan(beta)) with sigma^2 = roughness^2, A = 1 - 0.5 sigma^2 / (sigma^2 + 0.33),
B = 0.45 sigma^2 / (sigma^2 + 0.09), alpha = max(theta_i, theta_r), beta = min(theta_i, theta_r);
0 for a light below the horizon.
"""
import sys

import numpy as np


def main():
    data = np.loadtxt(sys.argv[1], ndmin=2)
    ti, pi_, tr, pr, rough = data.T
    s2 = rough * rough
    A = 1.0 - 0.5 * s2 / (s2 + 0.33)
    B = 0.45 * s2 / (s2 + 0.09)
    alpha = np.maximum(ti, tr)
    beta = np.minimum(ti, tr)
    cphi = np.maximum(0.0, np.cos(pi_ - pr))
    f = np.cos(ti) * (A + B * cphi * np.sin(alpha) * np.tan(beta))
    f = np.where(np.cos(ti) > 0, np.maximum(f, 0.0), 0.0)
    for v in f:
        print("%.17g" % v)


if __name__ == "__main__":
    main()
