#!/usr/bin/env python3
"""SFMT19937 outputs, for the random-number tests.

Written from Saito and Matsumoto's SFMT paper (2006) and the parameter line
"SFMT-19937:122-18-1-11-1:dfffffef-ddfecb7f-bffaffff-bffffff6": 156 words of 128 bits,
w[i] = A(w[i]) ^ B(w[i + 122]) ^ C(w[i - 2]) ^ D(w[i - 1]) with A x = x ^ (x <<128 8), B x =
(x >>32 11) & mask, C x = x >>128 8, D x = x <<32 18, the state initialised by Knuth's linear
recurrence (init_gen_rand) or the array seeding (init_by_array) and certified by the parity
0x13c9e684000000000000000000000001. Published behaviour: a whole block is generated whenever
the 624 words of the state are used up, and before the first word after a seeding.

Usage: sfmt_ref.py gen SEED COUNT | sfmt_ref.py array KEY... COUNT
Prints COUNT 32-bit outputs, one hexadecimal word per line.
"""
import sys

N = 156
N32 = 624
POS1 = 122
M32 = 0xFFFFFFFF
M128 = (1 << 128) - 1
MASK = 0xBFFFFFF6_BFFAFFFF_DDFECB7F_DFFFFFEF  # word 3 .. word 0
PARITY = [0x00000001, 0x00000000, 0x00000000, 0x13C9E684]


def words_to_int(w, k):
    return w[4 * k] | (w[4 * k + 1] << 32) | (w[4 * k + 2] << 64) | (w[4 * k + 3] << 96)


def int_to_words(x, w, k):
    for j in range(4):
        w[4 * k + j] = (x >> (32 * j)) & M32


def shift32(x, left, bits):
    out = 0
    for j in range(4):
        v = (x >> (32 * j)) & M32
        v = ((v << bits) & M32) if left else (v >> bits)
        out |= v << (32 * j)
    return out


def generate(w):
    blocks = [words_to_int(w, k) for k in range(N)]
    for i in range(N):
        a, b, c, d = blocks[i], blocks[(i + POS1) % N], blocks[(i - 2) % N], blocks[(i - 1) % N]
        r = a ^ ((a << 8) & M128) ^ (shift32(b, False, 11) & MASK) ^ (c >> 8) ^ shift32(d, True, 18)
        blocks[i] = r
    for k in range(N):
        int_to_words(blocks[k], w, k)


def certify(w):
    inner = 0
    for i in range(4):
        inner ^= w[i] & PARITY[i]
    inner = bin(inner).count("1") & 1
    if inner == 1:
        return
    for i in range(4):
        for bit in range(32):
            if PARITY[i] & (1 << bit):
                w[i] ^= 1 << bit
                return


def seed_gen(seed):
    w = [0] * N32
    w[0] = seed & M32
    for i in range(1, N32):
        w[i] = (1812433253 * (w[i - 1] ^ (w[i - 1] >> 30)) + i) & M32
    certify(w)
    return w


def seed_array(key):
    size, lag = N32, 11
    mid = (size - lag) // 2
    w = [0x8B8B8B8B] * size

    def f1(x):
        return ((x ^ (x >> 27)) * 1664525) & M32

    def f2(x):
        return ((x ^ (x >> 27)) * 1566083941) & M32

    count = max(len(key) + 1, size)
    r = f1(w[0] ^ w[mid] ^ w[size - 1])
    w[mid] = (w[mid] + r) & M32
    r = (r + len(key)) & M32
    w[mid + lag] = (w[mid + lag] + r) & M32
    w[0] = r
    i = 1
    for j in range(count - 1):
        r = f1(w[i] ^ w[(i + mid) % size] ^ w[(i + size - 1) % size])
        w[(i + mid) % size] = (w[(i + mid) % size] + r) & M32
        r = (r + (key[j] if j < len(key) else 0) + i) & M32
        w[(i + mid + lag) % size] = (w[(i + mid + lag) % size] + r) & M32
        w[i] = r
        i = (i + 1) % size
    for _ in range(size):
        r = f2((w[i] + w[(i + mid) % size] + w[(i + size - 1) % size]) & M32)
        w[(i + mid) % size] ^= r
        r = (r - i) & M32
        w[(i + mid + lag) % size] ^= r
        w[i] = r
        i = (i + 1) % size
    certify(w)
    return w


def outputs(w, count):
    out = []
    while len(out) < count:
        generate(w)
        out.extend(w)
    return out[:count]


def main():
    kind = sys.argv[1]
    count = int(sys.argv[-1])
    if kind == "gen":
        w = seed_gen(int(sys.argv[2], 0))
    else:
        w = seed_array([int(a, 0) for a in sys.argv[2:-1]])
    print("\n".join("%08x" % v for v in outputs(w, count)))


if __name__ == "__main__":
    main()
