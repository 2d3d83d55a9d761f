/*
 * Turns a seed or a key array into a certified 624-word state and serves random words from it.
 * Both seedings write the state, let CertifyPeriod adjust it and park idx at the end, so that the
 * next draw starts at word 0. One recursion step serves both GenerateBlock, which rewrites the
 * state in place, and GenerateArray, which writes into an output array and copies its tail back.
 * The flag holdsSeedBlock ties these paths together: whatever replaces the block of init_gen_rand
 * must clear it, or a repeated seed would rewind to the wrong words.
 */
#include "raytrace/QR_SFMT.h"

#include <cstring>
#include <vector>

namespace {

// The parameter set "SFMT-19937:122-18-1-11-1:dfffffef-ddfecb7f-bffaffff-bffffff6".
constexpr int kN = 156;  // 128-bit words
constexpr int kN32 = kN * 4;
constexpr int kPos1 = 122;
constexpr int kSl1 = 18;
constexpr int kSl2 = 1;  // bytes
constexpr int kSr1 = 11;
constexpr int kSr2 = 1;  // bytes
constexpr uint32_t kMask[4] = {0xdfffffefu, 0xddfecb7fu, 0xbffaffffu, 0xbffffff6u};
constexpr uint32_t kParity[4] = {0x00000001u, 0x00000000u, 0x00000000u, 0x13c9e684u};

struct W128 {
    uint32_t u[4];  // low word first
};

static_assert(kN32 == QR_SFMT::kWords, "the state is 156 128-bit words");

// 128-bit word k of a word array, and storing one.
W128 Load(const uint32_t* words, int k)
{
    W128 w;
    std::memcpy(w.u, words + 4 * k, sizeof w.u);
    return w;
}

void Store(uint32_t* words, int k, const W128& w)
{
    std::memcpy(words + 4 * k, w.u, sizeof w.u);
}

// The 128-bit value shifted left / right by `bytes` bytes.
W128 ShiftLeft(const W128& in, int bytes)
{
    // Joining the words into two 64-bit halves lets bits cross the 32-bit borders. `bytes` must be
    // 1 to 7, since 0 would make the shift by 64 - bits undefined. With 1, the top byte of u[1]
    // becomes the lowest byte of u[2].
    const uint64_t th = (static_cast<uint64_t>(in.u[3]) << 32) | in.u[2];
    const uint64_t tl = (static_cast<uint64_t>(in.u[1]) << 32) | in.u[0];
    const int bits = bytes * 8;
    const uint64_t oh = (th << bits) | (tl >> (64 - bits));
    const uint64_t ol = tl << bits;
    return {{static_cast<uint32_t>(ol), static_cast<uint32_t>(ol >> 32), static_cast<uint32_t>(oh),
             static_cast<uint32_t>(oh >> 32)}};
}

W128 ShiftRight(const W128& in, int bytes)
{
    const uint64_t th = (static_cast<uint64_t>(in.u[3]) << 32) | in.u[2];
    const uint64_t tl = (static_cast<uint64_t>(in.u[1]) << 32) | in.u[0];
    const int bits = bytes * 8;
    const uint64_t oh = th >> bits;
    const uint64_t ol = (tl >> bits) | (th << (64 - bits));
    return {{static_cast<uint32_t>(ol), static_cast<uint32_t>(ol >> 32), static_cast<uint32_t>(oh),
             static_cast<uint32_t>(oh >> 32)}};
}

// r = a ^ (a << 8 SL2) ^ ((b >> SR1) & mask) ^ (c >> 8 SR2) ^ (d << SL1), the last per 32-bit word.
W128 Recursion(const W128& a, const W128& b, const W128& c, const W128& d)
{
    const W128 x = ShiftLeft(a, kSl2), y = ShiftRight(c, kSr2);
    W128 r;
    for (int k = 0; k < 4; ++k) {
        r.u[k] = a.u[k] ^ x.u[k] ^ ((b.u[k] >> kSr1) & kMask[k]) ^ y.u[k] ^ (d.u[k] << kSl1);
    }
    return r;
}

uint32_t Mix1(uint32_t x)
{
    return (x ^ (x >> 27)) * 1664525u;
}

uint32_t Mix2(uint32_t x)
{
    return (x ^ (x >> 27)) * 1566083941u;
}

}  // namespace

void QR_SFMT::GenerateBlock()
{
    W128 r1 = Load(state, kN - 2), r2 = Load(state, kN - 1);
    for (int i = 0; i < kN; ++i) {
        // Working in place is part of the recursion: from i = 34 on, (i + 122) % 156 wraps to
        // words this loop has already replaced, word 0 first. Another order of i would give
        // another sequence.
        const W128 r = Recursion(Load(state, i), Load(state, (i + kPos1) % kN), r1, r2);
        Store(state, i, r);
        r1 = r2;
        r2 = r;
    }
}

void QR_SFMT::CertifyPeriod()
{
    uint32_t* w = state;
    uint32_t inner = 0;
    for (int i = 0; i < 4; ++i) {
        inner ^= w[i] & kParity[i];
    }
    // Folds the 32 bits so that bit 0 ends up as the XOR of them all; odd parity means the period
    // is certified.
    for (int i = 16; i > 0; i >>= 1) {
        inner ^= inner >> i;
    }
    if ((inner & 1) == 1) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        // Flipping a single bit selected by kParity makes the parity odd. The search takes the
        // lowest one, here bit 0 of w[0].
        for (uint32_t work = 1; work != 0; work <<= 1) {
            if ((work & kParity[i]) != 0) {
                w[i] ^= work;
                return;
            }
        }
    }
}

// `blocks` 128-bit words of output into `out` (4 x blocks 32-bit words); the state keeps the last
// 156 of them.
void QR_SFMT::GenerateArray(uint32_t* out, int blocks)
{
    W128 r1 = Load(state, kN - 2), r2 = Load(state, kN - 1);
    for (int i = 0; i < blocks; ++i) {
        // The recursion looks back 156 words, so the first 156 steps take a from the old state and
        // later ones from the output. b crosses over sooner: at i = 34 it already reads output
        // word 0.
        const W128 a = i < kN ? Load(state, i) : Load(out, i - kN);
        const W128 b = i + kPos1 < kN ? Load(state, i + kPos1) : Load(out, i + kPos1 - kN);
        const W128 r = Recursion(a, b, r1, r2);
        Store(out, i, r);
        r1 = r2;
        r2 = r;
    }
    // Needs blocks >= 156, which both fill functions check beforehand; with fewer, the source
    // would start before `out`.
    std::memcpy(state, out + 4 * (blocks - kN), sizeof state);
    idx = kN32;
    holdsSeedBlock = false;
}

void QR_SFMT::init_gen_rand(uint32_t seed)
{
    // An equal seed is not enough: after init_by_array or a bulk fill the state no longer belongs
    // to lastseed.
    if (initialized && holdsSeedBlock && seed == lastseed) {
        idx = kN32;
        return;
    }
    uint32_t* w = state;
    w[0] = seed;
    for (uint32_t i = 1; i < kN32; ++i) {
        w[i] = 1812433253u * (w[i - 1] ^ (w[i - 1] >> 30)) + i;
    }
    idx = kN32;
    // Has to see the freshly seeded words, so it runs before GenerateBlock mixes them.
    CertifyPeriod();
    initialized = true;
    lastseed = seed;
    GenerateBlock();
    holdsSeedBlock = true;
}

void QR_SFMT::init_by_array(const uint32_t* key, int length)
{
    constexpr int size = kN32;
    constexpr int lag = 11;
    constexpr int mid = (size - lag) / 2;
    uint32_t* w = state;
    std::memset(state, 0x8b, sizeof state);
    const int keyLength = key != nullptr && length > 0 ? length : 0;
    // After the decrement below at least 623 rounds remain, so a short or empty key still reaches
    // every word; a key of 1,000 words gets 1,000 rounds.
    int count = keyLength + 1 > size ? keyLength + 1 : size;
    uint32_t r = Mix1(w[0] ^ w[mid] ^ w[size - 1]);
    w[mid] += r;
    r += static_cast<uint32_t>(keyLength);
    w[mid + lag] += r;
    w[0] = r;
    --count;
    int i = 1, j = 0;
    // Each round changes words i, i + 306 and i + 317, modulo 624. The next loop carries on with
    // the same i and j once the key is used up.
    for (; j < count && j < keyLength; ++j) {
        r = Mix1(w[i] ^ w[(i + mid) % size] ^ w[(i + size - 1) % size]);
        w[(i + mid) % size] += r;
        r += key[j] + static_cast<uint32_t>(i);
        w[(i + mid + lag) % size] += r;
        w[i] = r;
        i = (i + 1) % size;
    }
    for (; j < count; ++j) {
        r = Mix1(w[i] ^ w[(i + mid) % size] ^ w[(i + size - 1) % size]);
        w[(i + mid) % size] += r;
        r += static_cast<uint32_t>(i);
        w[(i + mid + lag) % size] += r;
        w[i] = r;
        i = (i + 1) % size;
    }
    // One full turn of 624 steps, starting at whichever word i has reached.
    for (j = 0; j < size; ++j) {
        r = Mix2(w[i] + w[(i + mid) % size] + w[(i + size - 1) % size]);
        w[(i + mid) % size] ^= r;
        r -= static_cast<uint32_t>(i);
        w[(i + mid + lag) % size] ^= r;
        w[i] = r;
        i = (i + 1) % size;
    }
    idx = kN32;
    CertifyPeriod();
    initialized = true;
    holdsSeedBlock = false;
}

uint32_t QR_SFMT::gen_rand32()
{
    if (idx >= kN32) {
        idx = 0;
    }
    return state[idx++];
}

uint64_t QR_SFMT::gen_rand64()
{
    if (idx >= kN32) {
        idx = 0;
    }
    const uint32_t* w = state;
    // Rounding down also keeps i + 1 inside the state. After one gen_rand32 idx is 1, so this draw
    // returns words 0 and 1, and word 0 is used twice.
    const int i = idx & ~1;  // an odd position reads its whole 64-bit word
    idx = i + 2;
    return static_cast<uint64_t>(w[i]) | (static_cast<uint64_t>(w[i + 1]) << 32);
}

void QR_SFMT::fill_array32(uint32_t* array, int size)
{
    if (array == nullptr || size < kN32 || size % 4 != 0) {
        return;
    }
    GenerateArray(array, size / 4);
}

void QR_SFMT::fill_array64(uint64_t* array, int size)
{
    if (array == nullptr || size < kN32 / 2 || size % 2 != 0) {
        return;
    }
    // Generated as 32-bit words, low word first: the layout of little-endian 64-bit words.
    std::vector<uint32_t> words(static_cast<size_t>(size) * 2);
    // Two 64-bit values make one block: size 312 gives 624 words in 156 blocks.
    GenerateArray(words.data(), size / 2);
    std::memcpy(array, words.data(), words.size() * sizeof(uint32_t));
}

void QR_SFMT::sfmt_uninitialize()
{
    // State and seed flags stay as they are, so init_gen_rand with the same seed can still take
    // its shortcut.
    idx = kN32;
}

const char* QR_SFMT::get_idstring()
{
    return "SFMT-19937:122-18-1-11-1:dfffffef-ddfecb7f-bffaffff-bffffff6";
}
