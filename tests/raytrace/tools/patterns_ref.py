#!/usr/bin/env python3
"""Noise and pattern textures over a plane, for the pattern-node tests.

Written from the texture rules alone, on top of the seeded generator's reference (sfmt_ref.py) and
the transcription of Perlin's improved noise (improved_noise_ref.py): the classic noise tables and
the 256 x 256 jitter table are drawn from the generator seeded with 1 (624 draws, read cyclically),
improved noise runs over Perlin's permutation. Single-precision steps are kept by numpy float32
arithmetic, double-precision ones by float64.

Usage: patterns_ref.py JOBS.json
Each job: {"kind", "inputs": [[r, g, b] per input, in order], "plane": "st" or "solid",
"origin": [a, b, c], "step", "size", "out"}. Pixel (x, y) shades s = a + (x + 0.5) step,
t = b + (y + 0.5) step with P = PRef = (4 s, 4 t, 0.3) and du = dv = step on the "st" plane, and
P = PRef = (a + (x + 0.5) step, b + (y + 0.5) step, c) with s = t = 0 on the "solid" plane. The
colour, clamped to 0 .. 1 and rounded to 8 bits, goes to the PNG file "out".
"""
import json
import os
import struct
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import improved_noise_ref  # noqa: E402
import sfmt_ref  # noqa: E402

F = np.float32
D = np.float64
LN_HALF = -0.693147180559945


def block():
    words = sfmt_ref.outputs(sfmt_ref.seed_gen(1), 624)
    return [F(w * (1.0 / 4294967295.0)) for w in words]


BLOCK = block()


class Draws:
    def __init__(self):
        self.k = 0

    def __call__(self):
        v = BLOCK[self.k % 624]
        self.k += 1
        return v


def normalised(v):
    s = sum(float(x) * float(x) for x in v)
    if s == 0:
        return v
    k = 1 / np.sqrt(s)
    return [F(float(x) * k) for x in v]


def classic_tables():
    draw = Draws()
    signed = lambda: F(1 - 2.0 * float(draw()))  # noqa: E731
    p = list(range(258))
    g3 = []
    for _ in range(258):
        signed()  # the 1D gradient
        normalised([signed(), signed()])  # the 2D gradient
        g3.append(normalised([signed(), signed(), signed()]))
    for i in range(257, 0, -1):
        j = int(F(draw() * F(65536))) % 258
        p[i], p[j] = p[j], p[i]
    p = p + p[:256]
    g3 = g3 + g3[:256]
    return np.array(p), np.array(g3, dtype=F)


PERM, GRAD3 = classic_tables()
JITTER = np.array([BLOCK[k % 624] for k in range(256 * 256)], dtype=F)
IMPROVED = np.array(improved_noise_ref.PERMUTATION * 2)


def finite3(x, y, z):
    return np.isfinite(x) & np.isfinite(y) & np.isfinite(z)


def classic(x, y, z):
    ok = finite3(x, y, z)
    x, y, z = (np.where(ok, v, F(0)) for v in (x, y, z))

    def setup(v):
        t = v.astype(D) + 4096
        whole = np.where(np.abs(t) < 2147483647.0, np.trunc(t), 0.0)
        b0 = whole.astype(np.int64) & 255
        r0 = np.where(np.abs(t) < 2147483647.0, t - whole, 0.0)
        return b0, (b0 + 1) & 255, r0, r0 - 1

    bx0, bx1, rx0, rx1 = setup(x)
    by0, by1, ry0, ry1 = setup(y)
    bz0, bz1, rz0, rz1 = setup(z)
    i, j = PERM[bx0], PERM[bx1]
    b00, b10, b01, b11 = PERM[i + by0], PERM[j + by0], PERM[i + by1], PERM[j + by1]

    def at(b, rx, ry, rz):
        g = GRAD3[b].astype(D)
        return rx * g[:, 0] + ry * g[:, 1] + rz * g[:, 2]

    s = lambda t: t * t * (3 - 2 * t)  # noqa: E731
    lerp = lambda t, a, b: a + t * (b - a)  # noqa: E731
    sx, sy, sz = s(rx0), s(ry0), s(rz0)
    a = lerp(sx, at(b00 + bz0, rx0, ry0, rz0), at(b10 + bz0, rx1, ry0, rz0))
    b = lerp(sx, at(b01 + bz0, rx0, ry1, rz0), at(b11 + bz0, rx1, ry1, rz0))
    c = lerp(sy, a, b)
    a = lerp(sx, at(b00 + bz1, rx0, ry0, rz1), at(b10 + bz1, rx1, ry0, rz1))
    b = lerp(sx, at(b01 + bz1, rx0, ry1, rz1), at(b11 + bz1, rx1, ry1, rz1))
    d = lerp(sy, a, b)
    return np.where(ok, lerp(sz, c, d).astype(F), F(0))


def improved(x, y, z):
    ok = finite3(x, y, z)
    x, y, z = (np.where(ok, v, F(0)) for v in (x, y, z))
    p = IMPROVED

    def cell(v):
        f = np.floor(v)
        inside = np.abs(f) < F(2147483647.0)
        return np.where(inside, np.where(inside, f, 0).astype(np.int64) & 255, 0), np.where(inside, v - f, F(0))

    X, fx = cell(x)
    Y, fy = cell(y)
    Z, fz = cell(z)
    fade = lambda t: t * t * t * (t * (t * F(6) - F(15)) + F(10))  # noqa: E731
    lerp = lambda t, a, b: a + t * (b - a)  # noqa: E731

    def grad(h, gx, gy, gz):
        h = h & 15
        u = np.where(h < 8, gx, gy)
        v = np.where(h < 4, gy, np.where((h == 12) | (h == 14), gx, gz))
        return np.where(h & 1 == 0, u, -u) + np.where(h & 2 == 0, v, -v)

    u, v, w = fade(fx), fade(fy), fade(fz)
    A = p[X] + Y
    AA, AB = p[A] + Z, p[A + 1] + Z
    B = p[X + 1] + Y
    BA, BB = p[B] + Z, p[B + 1] + Z
    one = F(1)
    r = lerp(w, lerp(v, lerp(u, grad(p[AA], fx, fy, fz), grad(p[BA], fx - one, fy, fz)),
                     lerp(u, grad(p[AB], fx, fy - one, fz), grad(p[BB], fx - one, fy - one, fz))),
             lerp(v, lerp(u, grad(p[AA + 1], fx, fy, fz - one), grad(p[BA + 1], fx - one, fy, fz - one)),
                  lerp(u, grad(p[AB + 1], fx, fy - one, fz - one), grad(p[BB + 1], fx - one, fy - one, fz - one))))
    return np.where(ok, r, F(0))


def noise_of(is_classic):
    return classic if is_classic else improved


def fbm(noise, x, y, z, H, lacunarity, octaves):
    n = F(1) if not octaves >= 1 else min(F(octaves), F(27))
    value = np.zeros_like(x)
    f = F(1)
    i = 0

    def weight(f):
        e = -float(H)
        if f == 0 or (f < 0 and np.fmod(e, 1.0) != 0):
            return F(0)
        return F(float(f) ** e)

    while F(i) < n:
        value = value + weight(f) * noise(x, y, z)
        f = F(f * F(lacunarity))
        x, y, z = x * F(lacunarity), y * F(lacunarity), z * F(lacunarity)
        i += 1
    rho = F(n - F(np.trunc(n)))
    if rho != 0:
        value = value + F(weight(f) * rho) * noise(x, y, z)
    return value


def frequencies(frequency):
    f = F(frequency)
    out = []
    while np.isfinite(frequency) and f >= 1:
        out.append(f)
        f = F(f * F(0.5))
    return out


def turbulence(noise, x, y, z, frequency):
    total = np.zeros(x.shape, dtype=D)
    for f in frequencies(frequency):
        total += np.abs(noise(x * f, y * f, z * f).astype(D)) / float(f)
    return np.clip((0.05 + 0.9 * total).astype(F), F(0.05), F(0.95))


def fractalsum(noise, x, y, z, frequency):
    total = np.zeros(x.shape, dtype=D)
    for f in frequencies(frequency):
        total += noise(x * f, y * f, z * f).astype(D) / float(f)
    return total.astype(F)


def guarded_pow(base, e):
    bad = ((base == 0) & (e <= 0)) | ((base < 0) & (np.fmod(e, 1.0) != 0))
    with np.errstate(all="ignore"):
        r = np.power(np.where(bad, 1.0, base.astype(D)), e).astype(F)
    return np.where(bad, F(0), r)


def bias_exponent(b):
    b = F(b) if b > 0 else F(0.00001)
    return float(np.log(b)) / LN_HALF


def bias(x, b):
    return guarded_pow(x, bias_exponent(b))


def gain(x, g):
    e = bias_exponent(F(1) - F(g))
    low = F(0.5) * guarded_pow(F(2) * x, e)
    high = F(1) - F(0.5) * guarded_pow(F(2) - F(2) * x, e)
    return np.where(x < F(0.5), low, high)


def smoothstep(lo, hi, x):
    lo, hi = F(lo), F(hi)
    t = (x.astype(D) - float(lo)) / (float(hi) - float(lo)) if float(hi) - float(lo) >= 1e-10 else np.zeros(x.shape)
    ramp = (t * t * (3 - 2 * t)).astype(F)
    edge = (x < lo) | (x >= hi) | (float(hi) - float(lo) < 1e-10)
    return np.where(edge, np.where(x < lo, F(0), np.where(x >= hi, F(1), F(0))), ramp)


def smoothstep_v(lo, hi, x):
    """smoothstep with array edges."""
    width = hi.astype(D) - lo.astype(D)
    with np.errstate(all="ignore"):
        t = (x.astype(D) - lo.astype(D)) / width
    ramp = (t * t * (3 - 2 * t)).astype(F)
    edge = (x < lo) | (x >= hi) | (width < 1e-10)
    return np.where(edge, np.where(x < lo, F(0), np.where(x >= hi, F(1), F(0))), ramp)


def mix(a, b, t):
    a = np.asarray(a, dtype=F)
    b = np.asarray(b, dtype=F)
    t = t[:, None]
    return (F(1) - t) * a + t * b


def grey(v):
    return np.repeat(v[:, None], 3, axis=1)


def shape(n, bottom, b, g):
    bottom = F(bottom)
    v = np.where(n < bottom, bottom, np.minimum(F(1), n))
    if 0 < bottom < 1:
        v = ((v - bottom).astype(D) / (1.0 - float(bottom))).astype(F)
    if F(b) != F(0.5):
        v = bias(v, b)
    if F(g) != F(0.5):
        v = gain(v, g)
    return v


def whole(v):
    return int(v) if np.isfinite(v) and abs(v) < 2147483647.0 else 0


def position(g, P, pref):
    return P if F(F(g) + F(1)) > F(1) else pref


def wrap(u):
    u = np.where(u < 0, u - np.floor(u), u)
    return np.where(u > 1, u - np.ceil(u) + F(1), u)


def second(x, y, z):
    return x + F(1.5), (y.astype(D) + 6.7).astype(F), (z.astype(D) + 3.4).astype(F)


def band(j, e, x):
    return smoothstep_v(j - e, j + e, x) - smoothstep_v(F(1) - j - e, F(1) - j + e, x)


def roughen(noise, amount, fx, fy):
    qx, qy, qz = F(10) * fx, F(10) * fy, F(10) - F(10) * fx
    d3 = noise(qx, qy, qz)
    d4 = noise(*second(qx, qy, qz))
    return fx + F(amount) * d3, fy + F(amount) * d4


def index_point(c, pref):
    return [pref[a] / F(c[a]) / F(10) for a in range(3)]


RND_LUT = [
    225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70, 213, 69, 158, 33, 252,
    5, 82, 173, 133, 222, 139, 174, 27, 9, 71, 90, 246, 75, 130, 91, 191,
    169, 138, 2, 151, 194, 235, 81, 7, 25, 113, 228, 159, 205, 253, 134, 142,
    248, 65, 224, 217, 22, 121, 229, 63, 89, 103, 96, 104, 156, 17, 201, 129,
    36, 8, 165, 110, 237, 117, 231, 56, 132, 211, 152, 20, 181, 111, 239, 218,
    170, 163, 51, 172, 157, 47, 80, 212, 176, 250, 87, 49, 99, 242, 136, 189,
    162, 115, 44, 43, 124, 94, 150, 16, 141, 247, 32, 10, 198, 223, 255, 72,
    53, 131, 84, 57, 220, 197, 58, 50, 208, 11, 241, 28, 3, 192, 62, 202,
    18, 215, 153, 24, 76, 41, 15, 179, 39, 46, 55, 6, 128, 167, 23, 188,
    106, 34, 187, 140, 164, 73, 112, 182, 244, 195, 227, 13, 35, 77, 196, 185,
    26, 200, 226, 119, 31, 123, 168, 125, 249, 68, 183, 230, 177, 135, 160, 180,
    12, 1, 243, 148, 102, 166, 38, 238, 251, 37, 240, 126, 64, 74, 161, 40,
    184, 149, 171, 178, 101, 66, 29, 59, 146, 61, 254, 107, 42, 86, 154, 4,
    236, 232, 120, 21, 233, 209, 45, 98, 193, 114, 78, 19, 206, 14, 118, 127,
    48, 79, 147, 85, 30, 207, 219, 54, 88, 234, 190, 122, 95, 67, 143, 109,
    137, 214, 145, 93, 92, 100, 245, 0, 216, 186, 60, 83, 105, 97, 204, 52,
]
LUT = np.array(RND_LUT)


def byte_index(c):
    v = (c * F(10000)).astype(D)
    inside = np.abs(v) < 2147483647.0
    return np.where(inside, np.trunc(np.where(inside, v, 0)).astype(np.int64), 0) & 255


def cellnoise(x, y, z):
    a, b, c = (LUT[byte_index(v)].astype(F) for v in (x, y, z))
    d = LUT[(a + b + c).astype(np.int64) & 255] % 3
    k = F(1.0 / 256)
    rx = np.where(d == 0, a, np.where(d == 1, c, b))
    ry = np.where(d == 0, b, np.where(d == 1, a, c))
    rz = np.where(d == 0, c, np.where(d == 1, b, a))
    return rx * k, ry * k, rz * k


def voronoi(x, y, z, jitter):
    cx, cy, cz = np.floor(x) + F(0.5), np.floor(y) + F(0.5), np.floor(z) + F(0.5)
    best = np.full(x.shape, F(1000))
    second_best = np.full(x.shape, F(1000))
    zero = np.zeros(x.shape, dtype=F)
    p1 = [zero, zero, zero]
    p2 = [zero, zero, zero]
    j = float(jitter)
    for i in (-1, 0, 1):
        for k in (-1, 0, 1):
            for l in (-1, 0, 1):
                q = (cx + F(i), cy + F(k), cz + F(l))
                h = cellnoise(*q)
                f = [(q[a].astype(D) + (h[a].astype(D) - 0.5) * j).astype(F) for a in range(3)]
                dx, dy, dz = f[0] - x, f[1] - y, f[2] - z
                s = dx * dx + dy * dy + dz * dz
                first = s < best
                other = ~first & (s < second_best)
                second_best = np.where(first, best, np.where(other, s, second_best))
                p2 = [np.where(first, p1[a], np.where(other, f[a], p2[a])) for a in range(3)]
                best = np.where(first, s, best)
                p1 = [np.where(first, f[a], p1[a]) for a in range(3)]
    return np.sqrt(best), p1, np.sqrt(second_best), p2


def weave_warp(a, c, b, g):
    f = np.fmod(a.astype(D), 1.0).astype(F)
    shift = f > F(0.5)
    f = np.where(shift, f - F(0.5), f)
    c = np.where(shift, c + F(0.5), c)
    turn = 6.283185307076
    sw = np.sin(turn * f.astype(D)).astype(F)
    along = np.fmod(c.astype(D), 1.0).astype(F)
    sl = np.sin(turn * along.astype(D)).astype(F)
    lift = np.power(((sl + F(1)) * F(0.5)).astype(D), float(F(0.65))).astype(F)
    return gain(bias(sw * sw, b), g) * lift


def shade(kind, inp, P, pref, s, t, du):
    r = [F(v[0]) for v in inp]  # constants (red channels)
    col = [v for v in inp]
    classic_of = lambda i: whole(r[i]) == 1  # noqa: E731
    if kind == "fbm":
        x, y, z = index_point(r[4:7], pref)
        n = fbm(noise_of(classic_of(10)), x, y, z, r[1], r[2], r[3])
        if np.uint8(whole(r[0] - 1.0) & 255) == 0:
            n = ((n.astype(D) + 1) * 0.5).astype(F)
        return grey(shape(n, r[7], r[8], r[9]))
    if kind == "fractal_sum":
        x, y, z = index_point(r[0:3], pref)
        n = ((fractalsum(classic, x, y, z, r[3]).astype(D) + 1) * 0.5).astype(F)
        return grey(shape(n, r[4], r[5], r[6]))
    if kind == "turbulence":
        x, y, z = (pref[a] / r[a] / F(10) for a in range(3))
        v = turbulence(noise_of(classic_of(7)), x, y, z, r[3])
        if r[5] != F(0.5):
            v = bias(v, r[5])
        if r[6] != F(0.5):
            v = gain(v, r[6])
        return grey(shape(v, r[4], 0.5, 0.5))
    if kind == "noise":
        ix, iy, iz = (np.fmod(np.trunc((pref[a] / r[a] * F(1000)).astype(D)), 256).astype(np.int64) for a in range(3))
        a, b = np.abs(ix + iz) % 256, np.abs(iy + iz) % 256
        return grey((r[4] - r[3]) * JITTER[b * 256 + a] + r[3])
    if kind == "clouds":
        p = position(r[7], P, pref)
        q = [c / F(10) for c in p]
        k = F(5) * r[2]
        if k != 0:
            q = [c / k for c in q]
        n = fbm(noise_of(classic_of(8)), *q, F(0.5), F(2), r[3])
        n = ((n.astype(D) + 1) * 0.5).astype(F)
        return mix(col[0], col[1], np.clip(shape(n, r[4], r[5], r[6]), F(0), F(1)))
    if kind == "granite":
        p = position(r[5], P, pref)
        noise = noise_of(classic_of(6))
        S = r[2] / F(10)
        b = r[4] - F(0.5)
        q = [c / F(10) for c in p]
        t1 = turbulence(noise, *q, 2)
        t2 = turbulence(noise, q[0] / S, q[1] / S, t1 / S, 2)
        w = (t2 - b) * r[3]
        level = (np.floor(w.astype(D) + 0.5) / float(r[3])).astype(F)
        return mix(col[0], col[1], level)
    if kind == "marble":
        p = position(r[4], P, pref)
        noise = noise_of(classic_of(5))
        sc = F(0.0001) if r[2] == 0 else F(1) / r[2]
        r0 = [c / F(10) * sc * F(0.25) for c in p]
        d = turbulence(noise, *r0, 4) * r[3] * F(0.25)
        r1 = [(c + d) * F(4) for c in r0]
        e = turbulence(noise, *r1, 4) * r[3]
        u = [c + e for c in r1]
        f = [c - np.floor(c) for c in u]
        peak = lambda v: smoothstep(0.625, 0.7, v) - smoothstep(0.7, 0.775, v)  # noqa: E731
        tt = smoothstep(0.4, 0.6, f[0]) - smoothstep(0.8, 1.0, f[0]) + peak(f[1]) + peak(f[2])
        return mix(col[0], col[1], tt)
    if kind == "cellular":
        scale = [r[4] * F(5), r[5] * F(5), r[6] * F(5)]
        random_colour = np.int8(np.int64(whole(r[7])) & 255 if whole(r[7]) & 255 < 128 else (whole(r[7]) & 255) - 256) > 0
        mode = whole(r[8])
        mode = 1 if mode < 1 or mode > 5 else mode
        p = position(r[11], P, pref)
        c = [v / F(10) for v in p]
        c = [c[a] / scale[a] if scale[a] != 0 else c[a] for a in range(3)]
        noise = noise_of(classic_of(12))
        c[0] = c[0] + r[10] * noise(c[0], c[1], c[2])
        c[1] = c[1] + r[10] * noise(c[0], c[1], c[2])
        c[2] = c[2] + r[10] * noise(c[0], c[1], c[2])
        f1, p1, f2, p2 = voronoi(*c, r[9])
        if mode == 1:
            tt = f2 - f1
        elif mode == 2:
            dist = np.sqrt(sum((p1[a].astype(D) - p2[a].astype(D)) ** 2 for a in range(3))).astype(F)
            e = (0.5 * float(r[3]) * dist.astype(D) / (f1 + f2).astype(D)).astype(F)
            tt = np.where(f2 - f1 >= e, F(1), F(0))
        elif mode == 3:
            tt = f1
        elif mode == 4:
            tt = f2
        else:
            tt = np.ones(f1.shape, dtype=F)
        w = r[1] * tt
        rest = (r[3] - w)[:, None]
        c2 = np.asarray(col[2], dtype=F)
        if random_colour:
            rc = cellnoise(p1[0] + F(10), p1[1], p1[2])
            out = np.stack([rc[a] * tt * r[1] for a in range(3)], axis=1)
            return out + c2 * rest if mode != 5 else out
        return np.asarray(col[0], dtype=F) * w[:, None] + c2 * rest
    if kind == "brick":
        noise = noise_of(classic_of(10))
        W, H, M, T, S, Z = r[2], r[3], r[4], r[5], r[6], r[7]
        m = min(W, H)
        j = M * m * F(0.5)
        ju, jv = j / W, j / H
        u, v = wrap(s - r[8]), wrap(t - r[9])
        px, py, pz = u / m, v / m, -u / m
        d1 = noise(px, py, pz)
        d2 = noise(*second(px, py, pz))
        x = (u + T * d1) / W
        y = (v + T * d2) / H
        x = np.where(np.fmod((y * F(0.5)).astype(D), 1.0) > 0.5, x + F(0.5), x)
        fx, fy = roughen(noise, Z, x - np.floor(x), y - np.floor(y))
        ones = np.ones(fx.shape, dtype=F)
        w = band(ju * ones, S * ju * ones, fx) * band(jv * ones, S * jv * ones, fy)
        return mix(col[1], col[0], w)
    if kind == "tile":
        noise = noise_of(classic_of(13))
        W, H, M, T, S, N = r[5], r[6], r[7], r[8], r[9], r[10]
        m = min(W, H)
        Wg = W if abs(W) > F(0.0000001) else F(0.0000001)
        Hg = H if abs(H) > F(0.0000001) else F(0.0000001)
        half = float(M) * float(m) * 0.5
        mu, mv = F(half / float(Wg)), F(half / float(Hg))
        u, v = wrap(s - r[11]), wrap(t - r[12])
        fr = max(m, F(1e-6))
        px, py, pz = u / fr, v / fr, -u / fr
        w1 = noise(px, py, pz)
        w2 = noise(*second(px, py, pz))
        U, V = (w1 * T + u) / Wg, (w2 * T + v) / Hg
        r1, r2 = np.fmod((V * F(0.5)).astype(D), 1.0), np.fmod((U * F(0.5)).astype(D), 1.0)
        tile2 = ((r1 > 0.5) & (r2 < 0.5)) | ((r1 < 0.5) & (r2 > 0.5))
        a, b = roughen(noise, N, U - np.floor(U), V - np.floor(V))
        ones = np.ones(a.shape, dtype=F)

        def mask_of(shape_constant):
            if shape_constant == 2:
                da, db = F(2) * (a - F(0.5)), F(2) * (b - F(0.5))
                d = np.sqrt(da * da + db * db)
                return F(1) - smoothstep_v((F(1) - mu - S * mu) * ones, (F(1) - mu + S * mu) * ones, d)
            return band(mu * ones, S * mu * ones, a) * band(mv * ones, S * mv * ones, b)

        mask = np.where(tile2, mask_of(r[3]), mask_of(r[1]))
        tile_colour = np.where(tile2[:, None], np.asarray(col[2], dtype=F), np.asarray(col[0], dtype=F))
        mortar = np.asarray(col[4], dtype=F)
        mk = mask[:, None]
        return (F(1) - mk) * mortar + mk * tile_colour
    if kind == "spots":
        p = position(r[5], P, pref)
        k = F(0) if r[2] == 0 else F(1) / r[2]
        q = [k * (c / F(10)) for c in p]
        tt = turbulence(noise_of(classic_of(6)), *q, 2)
        return mix(col[0], col[1], smoothstep(r[4] - r[3], r[4], tt))
    if kind == "weave":
        c1, c2, cb = (np.asarray(col[i], dtype=F) * F(0.25) for i in range(3))
        us, vs, b, g = r[3], r[4], r[6], r[7]
        ju, su = F(float(F(0.033)) * du), F(du * 0.25)

        def jit(a, b):
            ia = np.trunc(a.astype(D)).astype(np.int64)
            ib = np.trunc(b.astype(D)).astype(np.int64)
            return JITTER[(np.abs(ib) % 256) * 256 + np.abs(ia) % 256]

        ja, jb = jit(P[0], P[1]), jit(P[1], P[2])
        out = np.zeros((s.shape[0], 3), dtype=F)
        sx, sy = s, t
        for _ in range(4):
            x, y = (ja * ju + sx) * us, (jb * ju + sy) * vs
            sx, sy = sx + su, sy + su
            warp = weave_warp(x, y, b, g)
            woof = weave_warp(y, x + F(0.5), b, g)
            rest = ((1.0 - warp.astype(D)) - woof.astype(D)).astype(F)[:, None]
            out = out + np.where((warp > woof)[:, None], c1 * warp[:, None] + cb * rest, c2 * woof[:, None] + cb * rest)
        return out
    if kind == "wood":
        S, T = r[2] * r[2], r[3] * r[3]
        x, y, z = position(r[4], P, pref)
        noise = noise_of(classic_of(5))
        rr = np.sqrt((x * x + y * y).astype(D)).astype(F)
        w1 = noise(x, y, z)
        w2 = noise(x * F(0.125), y * F(0.125), z * F(0.125))
        total = (rr.astype(D) + (w1 * T).astype(D) + (T * w2).astype(D) * 8.0).astype(F)
        ring = total * F(0.0001) if S == 0 else total / S
        f = ring - np.floor(ring)
        return mix(col[0], col[1], smoothstep(0, F(0.8), f) - smoothstep(F(0.83), 1, f))
    if kind == "wave2d":
        ds, dt = s - r[0], t - r[1]
        return grey(np.sin(r[2] * (r[3] + np.sqrt(ds * ds + dt * dt))))
    if kind == "wave3d":
        d = [P[a] - r[a] for a in range(3)]
        return grey(np.sin(r[3] * (r[4] + np.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]))))
    raise SystemExit("unknown kind " + kind)


def write_png(path, rgb, size):
    raw = b"".join(b"\0" + rgb[y].tobytes() for y in range(size))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    with open(sys.argv[1]) as f:
        jobs = json.load(f)
    for job in jobs:
        n = job["size"]
        step = F(job["step"])
        a, b, c = (F(v) for v in job["origin"])
        px = np.tile(np.arange(n, dtype=F), n)
        py = np.repeat(np.arange(n, dtype=F), n)
        if job["plane"] == "st":
            s = a + (px + F(0.5)) * step
            t = b + (py + F(0.5)) * step
            P = [F(4) * s, F(4) * t, np.full(s.shape, F(0.3))]
            du = float(step)
        else:
            P = [a + (px + F(0.5)) * step, b + (py + F(0.5)) * step, np.full(px.shape, c)]
            s = t = np.zeros(px.shape, dtype=F)
            du = 0.0
        with np.errstate(all="ignore"):
            colour = shade(job["kind"], job["inputs"], P, list(P), s, t, du)
        rgb = np.rint(np.clip(colour.astype(D), 0, 1) * 255).astype(np.uint8).reshape(n, n, 3)
        write_png(job["out"], rgb, n)


if __name__ == "__main__":
    main()
