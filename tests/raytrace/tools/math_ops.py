#!/usr/bin/env python3
"""The 24 arithmetic operations of the math nodes, for the shading tests.

Written from the operations table: single-precision results, with the steps marked "in double"
computed in double and rounded once, and the single-precision library functions (sine, cosine,
tangent, exponential, logarithm) correctly rounded from double. The two node kinds differ only for division by a divisor of
magnitude 1e-7 or less and for the logarithm of a value of 0 or less.

Input: one line per pair, "a b".
Output: one line per pair: the 24 results of the scalar node, then the 24 of the colour node.
"""
import sys

import numpy as np

f32 = np.float32
f64 = np.float64
LN_HALF = -0.693147180559945


def f32_of_double(f, x):
    """A single-precision library function as correctly rounded: in double, rounded once."""
    with np.errstate(all="ignore"):
        return f(x.astype(f64)).astype(f32)


def guarded_pow(base, e):
    """base ^ e in double, 0 for a zero base to e <= 0 and for a negative base to a fractional e."""
    with np.errstate(all="ignore"):
        raised = np.power(base.astype(f64), e)
        zero = ((base == 0) & (e <= 0)) | ((base < 0) & (np.fmod(e, 1.0) != 0))
    return np.where(zero, 0.0, raised).astype(f32)


def bias_exponent(b):
    b = np.where(b > 0, b, f32(0.00001)).astype(f32)
    return f32_of_double(np.log, b).astype(f64) / LN_HALF


def bias(x, b):
    return guarded_pow(x, bias_exponent(b))


def gain(x, g):
    e = bias_exponent((f32(1) - g).astype(f32))
    low = (f32(0.5) * guarded_pow((f32(2) * x).astype(f32), e)).astype(f32)
    high = (f32(1) - f32(0.5) * guarded_pow((f32(2) - f32(2) * x).astype(f32), e)).astype(f32)
    return np.where(x < 0.5, low, high).astype(f32)


def smoothstep01(x):
    t = x.astype(f64)
    poly = (t * t * (3 - 2 * t)).astype(f32)
    return np.where(x < 0, f32(0), np.where(x >= 1, f32(1), poly)).astype(f32)


def operations(a, b, tiny_log, colour):
    with np.errstate(all="ignore"):
        tiny = np.abs(b.astype(f64)) <= 1e-7
        if colour:
            divided_tiny = (a.astype(f64) / f64(f32(1e-7))).astype(f32)
        else:
            divided_tiny = (a.astype(f64) / 1e-7).astype(f32)
        whole = np.trunc(a)
        return [
            a + b,
            a - b,
            a * b,
            np.where(tiny, divided_tiny, a / np.where(tiny, f32(1), b)),
            f32_of_double(np.sin, a),
            f32_of_double(np.cos, a),
            f32_of_double(np.tan, a),
            np.sqrt(a),
            guarded_pow(a, b.astype(f64)),
            f32_of_double(np.exp, a),
            f32_of_double(np.log, np.where(a <= 0, f32(tiny_log), a)),
            np.fmod(a.astype(f64), b.astype(f64)).astype(f32),
            np.abs(a),
            np.where(a < 0, f32(-1), f32(1)),
            np.where(a < b, a, b),
            np.where(a > b, a, b),
            np.where(a < 0, f32(0), np.where(a > 1, f32(1), a)),
            np.where((a > 0) & (a != whole), whole + f32(1), whole),
            np.floor(a),
            np.trunc(a.astype(f64) + 0.5).astype(f32),
            np.where(b >= a, f32(1), f32(0)),
            smoothstep01(a),
            bias(a, b),
            gain(a, b),
        ]


def main():
    pairs = np.loadtxt(sys.argv[1], ndmin=2, dtype=f64).astype(f32)
    a, b = pairs[:, 0], pairs[:, 1]
    scalar = operations(a, b, 1e-7, False)
    colour = operations(a, b, 1e-6, True)
    table = np.stack([np.asarray(c, dtype=f32) for c in scalar + colour], axis=1)
    out = sys.stdout
    for row in table:
        out.write(" ".join("%.9g" % float(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
