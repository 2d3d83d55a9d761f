#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"

#include "PlatformBasics/PB_3d/PB_FlatProc.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Screen-door levels (times 4096 in the scanner's table); a pixel passes when level < opacity.
const int kDoorLevel[4][4] = {
    {8, 184, 104, 216}, {152, 40, 248, 82}, {200, 120, 168, 24}, {88, 232, 56, 136}};

int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// d + floor((c - d) * weight / scale) for one field.
uint32_t Mix(uint32_t d, uint32_t c, int64_t weight, int64_t scale)
{
    return static_cast<uint32_t>(d + FloorDiv((static_cast<int64_t>(c) - d) * weight, scale));
}

// 1-5-5-5: blue 0-4, green 5-9, red 10-14 and the top bit 15, each d + floor((c - d) w / 32).
uint32_t Mix16(uint32_t d, uint32_t c, int64_t w)
{
    const struct {
        int shift;
        uint32_t mask;
    } fields[] = {{0, 31}, {5, 31}, {10, 31}, {15, 1}};
    uint32_t out = 0;
    for (const auto& f : fields)
        out |= (Mix((d >> f.shift) & f.mask, (c >> f.shift) & f.mask, w, 32) & f.mask) << f.shift;
    return out;
}

uint32_t BlendRef(int bits, uint32_t d, uint32_t c, uint32_t opacity)
{
    if (bits == 8)
        return Mix(d, c, opacity, 256) & 0xFF;
    if (bits == 32) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= (Mix((d >> shift) & 0xFF, (c >> shift) & 0xFF, opacity, 256) & 0xFF) << shift;
        return out;
    }
    return Mix16(d, c, opacity >> 3);
}

void RefPixel(CPB_Scanner& s, const PB_RefOp& op, int x, int y)
{
    const int bits = s.mBucket.depth;
    uint8_t* p =
        s.mBucket.row0 + static_cast<int64_t>(y) * s.mBucket.rowStride + static_cast<int64_t>(x) * (bits / 8);
    const bool usesDepth = op.depthTest || op.depthWrite != PB_RefOp::kNoDepthWrite;
    int32_t* zp = usesDepth ? s.mZBuffer + static_cast<int64_t>(y) * s.mBucket.width + x : nullptr;
    const int32_t z = Wrap(static_cast<int64_t>(x - s.mRefX) * s.mZStepX +
                           static_cast<int64_t>(y - s.mRefY) * s.mZStepY + s.mZOffset + s.mRefZ);
    if (op.colour == PB_RefOp::kColourDoor && !(kDoorLevel[y & 3][x & 3] < static_cast<int>(s.mOpacity)))
        return;
    if (op.depthTest && !(*zp < z))
        return;
    if (op.colour != PB_RefOp::kNoColour) {
        uint32_t d = 0;
        std::memcpy(&d, p, bits / 8);
        const uint32_t c = bits == 32 ? s.mPolyValue : s.mPolyValue & ((1u << bits) - 1);
        const uint32_t out = op.colour == PB_RefOp::kColourBlend ? BlendRef(bits, d, c, s.mOpacity) : c;
        std::memcpy(p, &out, bits / 8);
    }
    if (op.depthWrite != PB_RefOp::kNoDepthWrite)
        *zp = z;
}

// Columns whose centre lies in [xLeft, xRight] (20.12), within the clip columns.
void RefRow(CPB_Scanner& s, const PB_RefOp& op, int y, int64_t xLeft, int64_t xRight)
{
    for (int x = s.mClip.left; x < s.mClip.right; ++x) {
        const int64_t centre = static_cast<int64_t>(x) * 4096 + 2048;
        if (xLeft <= centre && centre <= xRight)
            RefPixel(s, op, x, y);
    }
}

struct RefEdge {
    int first, end;  // rows first..end-1
    int32_t x;       // 20.12 at row `first`
    int32_t step;
    int32_t XAt(int y) const { return Wrap(x + static_cast<int64_t>(y - first) * step); }
};

// Left edge of a pair at the row both start: the smaller x, then the smaller step, then a.
bool FirstIsLeft(int32_t xa, int32_t stepA, int32_t xb, int32_t stepB)
{
    return !(xb < xa || (xb == xa && stepB < stepA));
}

}  // namespace

namespace {

// The frame of a span: left edge fixed at y0, each row's x from the stepped edges, both edges
// written back for row y1; rowFn(y, xLeft, xRight).
template <class RowFn>
int RefSpanRows(CPB_Scanner& s, unsigned a, unsigned b, int y0, int y1, RowFn rowFn)
{
    if (y0 >= y1)
        return y1;
    const bool aLeft = FirstIsLeft(s.mEdgeX[a], s.mEdgeStep[a], s.mEdgeX[b], s.mEdgeStep[b]);
    const RefEdge ea{y0, y1, s.mEdgeX[a], s.mEdgeStep[a]};
    const RefEdge eb{y0, y1, s.mEdgeX[b], s.mEdgeStep[b]};
    for (int y = y0; y < y1; ++y) {
        const int64_t xa = ea.XAt(y), xb = eb.XAt(y);
        rowFn(y, aLeft ? xa : xb, aLeft ? xb : xa);
    }
    s.mEdgeX[a] = ea.XAt(y1);
    s.mEdgeX[b] = eb.XAt(y1);
    return y1;
}

}  // namespace

int PB_RefSpan(CPB_Scanner& s, const PB_RefOp& op, unsigned a, unsigned b, int y0, int y1)
{
    return RefSpanRows(s, a, b, y0, y1, [&](int y, int64_t xl, int64_t xr) { RefRow(s, op, y, xl, xr); });
}

namespace {

// The polygon's rows from its own edge set-up; rowFn(y, xLeft, xRight) per covered row.
template <class RowFn>
bool RefPolygonRows(const CPB_Scanner& s, const CPB_Point3d* pts, unsigned n, RowFn rowFn)
{
    std::vector<RefEdge> edges;
    for (unsigned i = 0; i < n; ++i) {
        const CPB_Point3d& p = pts[(i + n - 1) % n];
        const CPB_Point3d& q = pts[i];
        const int64_t yp = static_cast<int64_t>(std::trunc(p.y * 32.0));
        const int64_t yq = static_cast<int64_t>(std::trunc(q.y * 32.0));
        if (yp == yq)
            continue;
        const CPB_Point3d& top = yp < yq ? p : q;
        const int64_t yTop = yp < yq ? yp : yq, yBottom = yp < yq ? yq : yp;
        // Row of a height: the row whose centre is nearest, halves going down.
        const int64_t first = std::max<int64_t>(s.mClip.top, FloorDiv(yTop + 16, 32));
        const int64_t end = std::min<int64_t>(s.mClip.bottom, FloorDiv(yBottom + 16, 32));
        if (first >= end)
            continue;
        const float r = static_cast<float>(1.0 / (static_cast<double>(yq - yp) * 0.03125));
        const float slope = (q.x - p.x) * r;
        const double xFirst =
            static_cast<double>(top.x) +
            static_cast<double>(slope) * (static_cast<double>(first * 32 - yTop + 16) * 0.03125);
        edges.push_back(RefEdge{static_cast<int>(first), static_cast<int>(end),
                                static_cast<int32_t>(std::trunc(xFirst * 4096.0)),
                                static_cast<int32_t>(std::trunc(static_cast<double>(slope) * 4096.0))});
    }
    bool convex = true;
    for (int y = s.mClip.top; y < s.mClip.bottom; ++y) {
        const RefEdge* pair[2] = {nullptr, nullptr};
        int count = 0;
        for (const RefEdge& e : edges)
            if (e.first <= y && y < e.end) {
                if (count < 2)
                    pair[count] = &e;
                ++count;
            }
        if (count == 0)
            continue;
        if (count != 2) {
            convex = false;
            continue;
        }
        // The pair's order is fixed where both are first present.
        const int start = std::max(pair[0]->first, pair[1]->first);
        const bool firstLeft =
            FirstIsLeft(pair[0]->XAt(start), pair[0]->step, pair[1]->XAt(start), pair[1]->step);
        rowFn(y, (firstLeft ? pair[0] : pair[1])->XAt(y), (firstLeft ? pair[1] : pair[0])->XAt(y));
    }
    return convex;
}

bool Covers(int x, int64_t xLeft, int64_t xRight)
{
    const int64_t centre = static_cast<int64_t>(x) * 4096 + 2048;
    return xLeft <= centre && centre <= xRight;
}

}  // namespace

bool PB_RefPolygon(CPB_Scanner& s, const PB_RefOp& op, const CPB_Point3d* pts, unsigned n,
                   std::vector<uint8_t>* coverage)
{
    return RefPolygonRows(s, pts, n, [&](int y, int64_t xl, int64_t xr) {
        RefRow(s, op, y, xl, xr);
        if (coverage)
            for (int x = s.mClip.left; x < s.mClip.right; ++x)
                if (Covers(x, xl, xr))
                    (*coverage)[static_cast<size_t>(y) * s.mBucket.width + x] = 255;
    });
}

namespace {

// Blend-weight jitter levels of the 16-bit edge scanners (240 where the screen door has 248).
const int kJitterLevel[4][4] = {
    {8, 184, 104, 216}, {152, 40, 240, 82}, {200, 120, 168, 24}, {88, 232, 56, 136}};

uint32_t Plane(const CPB_Scanner& s, int x, int y, int32_t ref, int32_t stepX, int32_t stepY)
{
    return static_cast<uint32_t>(Wrap(static_cast<int64_t>(ref) + static_cast<int64_t>(x - s.mRefX) * stepX +
                                      static_cast<int64_t>(y - s.mRefY) * stepY));
}

// The edge scanners' blend of c over d with weight w (1..254) at pixel (x, y).
uint32_t EdgeBlendRef(int bits, uint32_t d, uint32_t c, uint32_t w, int x, int y)
{
    return bits == 32 ? BlendRef(32, d, c, w) : Mix16(d, c, (w + (kJitterLevel[y & 3][x & 3] >> 5)) >> 3);
}

// The depth test, screen door and depth write of an edge-scanner pixel; false when the pixel is
// finished (equal depths pass).
bool RefEdgeDepth(CPB_Scanner& s, uint32_t mask, int x, int y)
{
    const int32_t z = Wrap(static_cast<int64_t>(Plane(s, x, y, s.mRefZ, s.mZStepX, s.mZStepY)) + s.mZOffset);
    int32_t* zp = (mask & 0xC) ? s.mZBuffer + static_cast<int64_t>(y) * s.mBucket.width + x : nullptr;
    if ((mask & 0x8) && *zp > z)
        return false;
    if ((mask & 0x40) && !(kDoorLevel[y & 3][x & 3] < static_cast<int>(s.mOpacity)))
        return false;
    if (mask & 0x4)
        *zp = z;
    return true;
}

void RefEdgePixel(CPB_Scanner& s, uint32_t mask, int x, int y)
{
    const int bits = s.mBucket.depth;
    if (!RefEdgeDepth(s, mask, x, y) || !(mask & 0x3))
        return;
    const uint32_t r = Plane(s, x, y, s.mRefR, s.mRStepX, s.mRStepY);
    const uint32_t g = Plane(s, x, y, s.mRefG, s.mGStepX, s.mGStepY);
    const uint32_t b = Plane(s, x, y, s.mRefB, s.mBStepX, s.mBStepY);
    uint32_t packed;
    if (mask & 0x80) {
        const uint32_t d = static_cast<uint32_t>(kDoorLevel[y & 3][x & 3]) * 4096;
        auto five = [d](uint32_t v) { return std::min<uint32_t>(31, static_cast<uint32_t>(v + d) >> 20); };
        packed = five(r) << 10 | five(g) << 5 | five(b);
    } else {
        packed = (r >> 17) << 16 | (g >> 17) << 8 | (b >> 17);
    }
    uint8_t* p =
        s.mBucket.row0 + static_cast<int64_t>(y) * s.mBucket.rowStride + static_cast<int64_t>(x) * (bits / 8);
    uint32_t d = 0;
    std::memcpy(&d, p, bits / 8);
    uint32_t out = packed;
    if (mask & 0x20) {
        const uint32_t a = s.mOpacity;
        if (a == 0)
            return;
        if (a <= 254)
            out = EdgeBlendRef(bits, d, packed, a, x, y);
    }
    std::memcpy(p, &out, bits / 8);
}

}  // namespace

int PB_RefEdgeSpan(CPB_Scanner& s, uint32_t mask, unsigned a, unsigned b, int y0, int y1)
{
    return RefSpanRows(s, a, b, y0, y1, [&](int y, int64_t xl, int64_t xr) {
        for (int x = s.mClip.left; x < s.mClip.right; ++x)
            if (Covers(x, xl, xr))
                RefEdgePixel(s, mask, x, y);
    });
}

bool PB_RefEdgePolygon(CPB_Scanner& s, uint32_t mask, const CPB_Point3d* pts, unsigned n)
{
    return RefPolygonRows(s, pts, n, [&](int y, int64_t xl, int64_t xr) {
        for (int x = s.mClip.left; x < s.mClip.right; ++x)
            if (Covers(x, xl, xr))
                RefEdgePixel(s, mask, x, y);
    });
}

namespace {

// The texel's source colour, its blend and its store for a textured member at (x, y) with
// coordinates u, v (level-shifted) and accumulators r, g, b; after the depth and door stages.
uint32_t RefTexel(const CPB_PixelBucket& t, int64_t column, int64_t row)
{
    uint32_t texel = 0;
    std::memcpy(&texel, t.row0 + row * t.rowStride + column * 4, 4);
    return texel;
}

// The texel of `filter` at (u, v), byte by byte.
uint32_t RefFilteredTexel(const CPB_ScannerGouraud& s, EPB_Filter filter, int32_t u, int32_t v)
{
    const CPB_PixelBucket& t = *s.mTexture;
    const uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
    const int64_t um = s.mUMask, vm = s.mVMask;
    int64_t c = (uu >> 17) & um, r = (vv >> 17) & vm, c1 = c == um ? 0 : c + 1, r1 = r == vm ? 0 : r + 1;
    if (filter == EPB_Filter::kPoint)
        return RefTexel(t, c, r);
    if (filter == EPB_Filter::kClampBilerp) {
        // Bits outside the mask, below zero included, hold the last column (row).
        c = ((uu >> 17) & ~static_cast<uint32_t>(um)) ? um : (uu >> 17);
        r = ((vv >> 17) & ~static_cast<uint32_t>(vm)) ? vm : (vv >> 17);
        c1 = std::min(c + 1, um), r1 = std::min(r + 1, vm);
    }
    const uint32_t a = RefTexel(t, c, r), b = RefTexel(t, c1, r), d = RefTexel(t, c, r1),
                   e = RefTexel(t, c1, r1);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t A = (a >> shift) & 255, B = (b >> shift) & 255, D = (d >> shift) & 255,
                      E = (e >> shift) & 255;
        int64_t byte;
        if (filter == EPB_Filter::kBilerpAlpha) {
            const int64_t fu = (uu >> 9) & 255, fv = (vv >> 9) & 255;
            const int64_t top = A + FloorDiv((B - A) * fu, 256), bottom = D + FloorDiv((E - D) * fu, 256);
            byte = top + FloorDiv((bottom - top) * fv, 256);
        } else {
            const int64_t fu = (uu >> 15) & 3, fv = (vv >> 15) & 3;
            const int64_t top = ((A / 4) * (4 - fu) + (B / 4) * fu) / 4;
            const int64_t bottom = ((D / 4) * (4 - fu) + (E / 4) * fu) / 4;
            byte = top * (4 - fv) + bottom * fv;
        }
        out |= static_cast<uint32_t>(byte) << shift;
    }
    return out;
}

// The second texture's byte at (u, v), filtered nibble by nibble when the mask asks.
uint32_t RefBumpByte(const CPB_ScannerEnv& s, uint32_t mask, int32_t u, int32_t v)
{
    const CPB_PixelBucket& t = *s.mTexture2;
    const uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
    const int64_t um = s.mUMask, vm = s.mVMask;
    const int64_t c = (uu >> 17) & um, r = (vv >> 17) & vm;
    auto at = [&](int64_t col, int64_t row) { return int64_t(t.row0[row * t.rowStride + col]); };
    if (!(mask & 0x40000))
        return static_cast<uint32_t>(at(c, r));
    const int64_t c1 = std::min(c + 1, um), r1 = std::min(r + 1, vm);
    const int64_t fu = (uu >> 9) & 255, fv = (vv >> 9) & 255;
    uint32_t out = 0;
    for (int shift : {0, 4}) {
        auto n = [&](int64_t col, int64_t row) { return (at(col, row) >> shift) & 15; };
        const int64_t top = n(c, r) + FloorDiv((n(c1, r) - n(c, r)) * fu, 256);
        const int64_t bottom = n(c, r1) + FloorDiv((n(c1, r1) - n(c, r1)) * fu, 256);
        out |= static_cast<uint32_t>(top + FloorDiv((bottom - top) * fv, 256)) << shift;
    }
    return out;
}

// The light of the environment map at pixel (x, y) for the environment coordinates s, t (the
// red and green planes, cut at the span start) and the second texture's byte at the texel.
uint32_t RefEnvPixel(const CPB_ScannerEnv& s, uint32_t mask, int x, int y, uint32_t es, uint32_t et,
                     int32_t u, int32_t v)
{
    const int k = (25 - s.mEnvShift) & 31;
    const uint32_t j = gEnvDitherMatrix[(y & 3) * 4 + (x & 3)] >> 3;
    int64_t c = (static_cast<uint32_t>(es + j) >> k), r = (static_cast<uint32_t>(et + j) >> k);
    if (mask & 0x20000) {
        const uint32_t bump = RefBumpByte(s, mask, u, v);
        c += s.mBumpOffsets[bump >> 4];
        r += s.mBumpOffsets[bump & 15];
    }
    c = ((c % 256) + 256) % 256;
    r = ((r % 256) + 256) % 256;
    uint32_t e = 0;
    std::memcpy(&e, s.mEnvBucket.pixels + r * (s.mEnvBucket.rowBytes / 4) * 4 + c * 4, 4);
    return e;
}

// The environment light combine of texel `texel` (ignored when environment-only) with map pixel e.
uint32_t RefEnvLight(const CPB_ScannerEnv& s, uint32_t mask, int bits, int x, int y, uint32_t texel,
                     uint32_t e)
{
    const bool textured = (mask & 0x100) != 0;
    uint32_t src = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const int shift = 16 - 8 * ch;
        const uint32_t light = (e >> shift) & 255;
        const uint32_t factor = s.mEnvTextureMode ? static_cast<uint32_t>(s.mEnvColor[ch]) : 256u;
        // Untextured: the colour's own table rows, which the tint factors do not change.
        const uint32_t row5 = textured     ? (((texel >> shift) & 255) * factor) / 2048
                              : bits == 16 ? static_cast<uint32_t>(s.mEnvColorRowHalf[ch]) / 128
                                           : static_cast<uint32_t>(s.mEnvColorRow[ch]) / 256;
        if (bits == 16) {
            const uint32_t d =
                (static_cast<uint32_t>(kDoorLevel[y & 3][x & 3]) * 4096) >> ((25 - s.mEnvShift) & 31);
            const uint32_t* table[3] = {rm_16, gm_16, bm_16};
            src |= table[ch][row5 * 128 + (light + d) / 4];
        } else {
            src |= bm_32[row5 * 256 + light] << shift;
        }
    }
    return src;
}

void RefTexColour(CPB_ScannerGouraud& s, uint32_t mask, int x, int y, int32_t u, int32_t v, int32_t r,
                  int32_t g, int32_t b, const CPB_ScannerEnv* env, EPB_Filter filter)
{
    const int bits = s.mBucket.depth;
    const bool b16 = bits == 16;
    static const CPB_PixelBucket kNoTexture{};
    const CPB_PixelBucket& t = s.mTexture ? *s.mTexture : kNoTexture;
    uint8_t* p =
        s.mBucket.row0 + static_cast<int64_t>(y) * s.mBucket.rowStride + static_cast<int64_t>(x) * (bits / 8);
    uint32_t d = 0;
    std::memcpy(&d, p, bits / 8);
    auto mix = [&](uint32_t under, uint32_t over, uint32_t w) {
        return EdgeBlendRef(bits, under, over, w, x, y);
    };
    uint32_t out;
    if (mask & 0x200) {
        const int32_t j = kDoorLevel[y & 3][x & 3] * 4096 / 8 - 65536;
        const int64_t jc = (static_cast<uint32_t>(Wrap(static_cast<int64_t>(u) + j)) >> 17) & s.mUMask;
        const int64_t jr = (static_cast<uint32_t>(Wrap(static_cast<int64_t>(v) + j)) >> 17) & s.mVMask;
        const uint32_t c = t.row0[jr * t.rowStride + jc];
        const uint32_t w = (s.mAlphaTable[c] * s.mOpacity) >> 8;
        uint32_t back = 0;
        std::memcpy(&back,
                    s.mBackBucket.row0 + static_cast<int64_t>(y) * s.mBackBucket.rowStride +
                        static_cast<int64_t>(x) * (bits / 8),
                    bits / 8);
        const uint32_t flat = b16 ? (s.mPolyValue & 0xFFFF) : s.mPolyValue;
        out = w == 0 ? back : w > 254 ? flat : mix(back, flat, w);
    } else {
        const uint32_t texel = (mask & 0x100) ? RefFilteredTexel(s, filter, u, v) : 0;
        uint32_t src, alpha = texel >> 24;
        if (mask & 0x400000) {
            const uint32_t e =
                RefEnvPixel(*env, mask, x, y, static_cast<uint32_t>(r), static_cast<uint32_t>(g), u, v);
            src = RefEnvLight(*env, mask, bits, x, y, texel, e);
            if (mask & 0x1000000)
                alpha = e >> 24;
        } else if (mask & 0x4000) {
            const uint32_t channels[3] = {(texel >> 16) & 255, (texel >> 8) & 255, texel & 255};
            const int32_t light[3] = {r, g, b};
            src = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const uint32_t row5 = channels[ch] >> 3;
                if (b16) {
                    const int64_t q = kDoorLevel[y & 3][x & 3] * 4096;
                    const int64_t index = light[ch] < 0 ? 0 : std::min<int64_t>(127, (light[ch] + q) >> 19);
                    const uint32_t* table[3] = {rm_16, gm_16, bm_16};
                    src |= table[ch][row5 * 128 + index];
                } else {
                    const int64_t index = light[ch] < 0 ? 0 : std::min<int64_t>(255, light[ch] >> 17);
                    src |= bm_32[row5 * 256 + index] << (16 - 8 * ch);
                }
            }
        } else {
            src = b16 ? ((texel >> 19) & 31) << 10 | ((texel >> 11) & 31) << 5 | ((texel >> 3) & 31) : texel;
        }
        if (mask & 0x1200000) {
            const uint32_t w = (s.mAlphaTable[alpha] * s.mOpacity) >> 8;
            if (w == 0)
                return;
            out = w > 254 ? src : mix(d, src, w);
        } else if (mask & 0x20) {
            if (s.mOpacity == 0)
                return;
            out = s.mOpacity > 254 ? src : mix(d, src, s.mOpacity);
        } else {
            out = src;
        }
    }
    std::memcpy(p, &out, bits / 8);
}

// T(f): f x 2^25 in double, truncated; outside the signed 32-bit range (or not a number) -2^31.
int32_t RefFix(float f)
{
    const double v = static_cast<double>(f) * 33554432.0;
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The coordinates of every pixel of the span x0..x1-1 of row y, by the affine planes or by the
// perspective runs; fn(x, u, v).
template <class Fn>
void RefTexCoordinates(const CPB_ScannerGouraud& s, uint32_t mask, int32_t bias, int y, int x0, int x1, Fn fn)
{
    const int lv = s.mTextureShift & 31;
    const int64_t dx = x0 - s.mRefX, dy = y - s.mRefY;
    if (!(mask & 0x8000)) {
        const int32_t u0 = Wrap(s.mRefU - int64_t(bias) + dx * s.mUStepX + dy * s.mUStepY) >> lv;
        const int32_t v0 = Wrap(s.mRefV - int64_t(bias) + dx * s.mVStepX + dy * s.mVStepY) >> lv;
        for (int x = x0; x < x1; ++x)
            fn(x, Wrap(u0 + static_cast<int64_t>(x - x0) * (s.mUStepX >> lv)),
               Wrap(v0 + static_cast<int64_t>(x - x0) * (s.mVStepX >> lv)));
        return;
    }
    const int64_t magnitude = std::abs(static_cast<int64_t>(s.mZStepX));
    const int k = magnitude < 32 ? 6 : magnitude < 2048 ? 5 : magnitude < 524288 ? 4 : 3;
    const float n = static_cast<float>(1 << k);
    const float nz = n * s.mDZDX, nu = n * s.mDUDX, nv = n * s.mDVDX;
    const float X = static_cast<float>(dx), Y = static_cast<float>(dy);
    float z = X * s.mDZDX + s.mRefZf + Y * s.mDZDY;
    float uz = X * s.mDUDX + s.mRefUZ + Y * s.mDUDY;
    float vz = X * s.mDVDX + s.mRefVZ + Y * s.mDVDY;
    auto fix = [&](float f) { return Wrap(int64_t(RefFix(f)) - bias) >> lv; };
    int32_t u = fix(uz * (1.0f / z)), v = fix(vz * (1.0f / z));
    const int runLength = s.mZStepX != 0 ? (1 << k) : x1 - x0;
    int runs = 0;  // run ends passed: the planes stand at run end runs + 1
    z += nz, uz += nu, vz += nv;
    float reciprocal = 1.0f / z;
    for (int start = x0; start < x1; start += runLength, ++runs) {
        const int32_t ue = fix(reciprocal * uz), ve = fix(reciprocal * vz);
        const int32_t su = Wrap(static_cast<int64_t>(ue) - u) >> k,
                      sv = Wrap(static_cast<int64_t>(ve) - v) >> k;
        const int end = std::min(x1, start + runLength);
        if (start + runLength < x1) {
            z += nz, uz += nu, vz += nv;
            reciprocal = 1.0f / z;
        }
        for (int x = start; x < end; ++x) {
            fn(x, u, v);
            u = Wrap(static_cast<int64_t>(u) + su);
            v = Wrap(static_cast<int64_t>(v) + sv);
        }
    }
}

}  // namespace

namespace {

int RefTexOrEnvSpan(CPB_ScannerGouraud& s, const CPB_ScannerEnv* env, EPB_Filter filter, uint32_t mask,
                    unsigned a, unsigned b, int y0, int y1)
{
    return RefSpanRows(s, a, b, y0, y1, [&](int y, int64_t xl, int64_t xr) {
        int x0 = s.mClip.right, x1 = s.mClip.left;
        for (int x = s.mClip.left; x < s.mClip.right; ++x)
            if (Covers(x, xl, xr)) {
                x0 = std::min(x0, x);
                x1 = x + 1;
            }
        if (x0 >= x1)
            return;
        // Environment coordinates that stay along the row start on a whole map texel.
        const int k = (25 - s.mEnvShift) & 31;
        const uint32_t cutR = env && s.mRStepX == 0 ? ~0u << k : ~0u,
                       cutG = env && s.mGStepX == 0 ? ~0u << k : ~0u;
        const uint32_t r0 = Plane(s, x0, y, s.mRefR, s.mRStepX, s.mRStepY) & cutR;
        const uint32_t g0 = Plane(s, x0, y, s.mRefG, s.mGStepX, s.mGStepY) & cutG;
        const int32_t bias = filter == EPB_Filter::kPoint ? 0 : 0x10000;
        RefTexCoordinates(s, mask, bias, y, x0, x1, [&](int x, int32_t u, int32_t v) {
            if (!RefEdgeDepth(s, mask, x, y) || !(mask & 0x10000))
                return;
            const int64_t n = x - x0;
            RefTexColour(s, mask, x, y, u, v, Wrap(r0 + n * s.mRStepX), Wrap(g0 + n * s.mGStepX),
                         static_cast<int32_t>(Plane(s, x, y, s.mRefB, s.mBStepX, s.mBStepY)), env, filter);
        });
    });
}

}  // namespace

int PB_RefTexSpan(CPB_ScannerGouraud& s, uint32_t mask, unsigned a, unsigned b, int y0, int y1,
                  EPB_Filter filter)
{
    return RefTexOrEnvSpan(s, nullptr, filter, mask, a, b, y0, y1);
}

int PB_RefEnvSpan(CPB_ScannerEnv& s, uint32_t mask, unsigned a, unsigned b, int y0, int y1, EPB_Filter filter)
{
    return RefTexOrEnvSpan(s, &s, filter, mask, a, b, y0, y1);
}

std::vector<PB_RefProc> PB_AllFlatProcs()
{
    typedef PB_RefOp R;
    std::vector<PB_RefProc> all;
    for (int bits : {8, 16, 32}) {
        all.push_back(
            {ScanTwoEdgesZOnly, {"ScanTwoEdgesZOnly", true, R::kDepthWritePassed, R::kNoColour}, bits});
        all.push_back(
            {ScanTwoEdgesZWrite, {"ScanTwoEdgesZWrite", false, R::kDepthWriteAll, R::kNoColour}, bits});
    }
    auto add = [&all](int bits, const PB_ScanProc(&procs)[12]) {
        const PB_RefOp ops[12] = {
            {"ScanColor", false, R::kNoDepthWrite, R::kColourStore},
            {"ScanColorZRead", true, R::kNoDepthWrite, R::kColourStore},
            {"ScanColorZWrite", false, R::kDepthWriteAll, R::kColourStore},
            {"ScanColorAndZ", true, R::kDepthWritePassed, R::kColourStore},
            {"ScanColorAlpha", false, R::kNoDepthWrite, R::kColourBlend},
            {"ScanColorZReadAlpha", true, R::kNoDepthWrite, R::kColourBlend},
            {"ScanColorZWriteAlpha", false, R::kDepthWriteAll, R::kColourBlend},
            {"ScanColorAndZAlpha", true, R::kDepthWritePassed, R::kColourBlend},
            {"ScanColorAlphaDither", false, R::kNoDepthWrite, R::kColourDoor},
            {"ScanColorZReadAlphaDither", true, R::kNoDepthWrite, R::kColourDoor},
            {"ScanColorZWriteAlphaDither", false, R::kDepthWritePassed, R::kColourDoor},
            {"ScanColorAndZAlphaDither", true, R::kDepthWritePassed, R::kColourDoor},
        };
        for (int i = 0; i < 12; ++i)
            all.push_back({procs[i], ops[i], bits});
    };
#define PB_TWELVE(P)                                                                                         \
    {                                                                                                        \
        P::ScanColor, P::ScanColorZRead, P::ScanColorZWrite, P::ScanColorAndZ, P::ScanColorAlpha,            \
            P::ScanColorZReadAlpha, P::ScanColorZWriteAlpha, P::ScanColorAndZAlpha, P::ScanColorAlphaDither, \
            P::ScanColorZReadAlphaDither, P::ScanColorZWriteAlphaDither, P::ScanColorAndZAlphaDither         \
    }
    typedef TPB_FlatProc<CPB_ScanPixel8, CPB_Scanner> P8;
    typedef TPB_FlatProc<CPB_ScanPixel16, CPB_Scanner> P16;
    typedef TPB_FlatProc<CPB_ScanPixel32, CPB_Scanner> P32;
    const PB_ScanProc procs8[12] = PB_TWELVE(P8);
    const PB_ScanProc procs16[12] = PB_TWELVE(P16);
    const PB_ScanProc procs32[12] = PB_TWELVE(P32);
#undef PB_TWELVE
    add(8, procs8);
    add(16, procs16);
    add(32, procs32);
    return all;
}

// ---------------------------------------------------------------------------------------------
// The texture rows of the colour-modulated and the texture scanner, restated byte by byte.

namespace {

enum class RowFilter { kPoint, kQuarter, kClamped, kFine };

struct RowClass {
    int bits;     // destination and blend-source pixel size
    bool texel8;  // 8-bit coverage texels
    RowFilter filter;
};

RowClass RowClassOf(uint8_t pixelClass)
{
    switch (pixelClass) {
        case kPB_Pixel32Texel32Env32:
            return {32, false, RowFilter::kPoint};
        case kPB_Pixel16Texel32Env16:
            return {16, false, RowFilter::kPoint};
        case kPB_Pixel32Texel32Env32Bilerp:
            return {32, false, RowFilter::kQuarter};
        case kPB_Pixel16Texel32Env16Bilerp:
            return {16, false, RowFilter::kQuarter};
        case kPB_Pixel32Texel32Env32BilerpA:
            return {32, false, RowFilter::kFine};
        case kPB_Pixel16Texel32Env16BilerpA:
            return {16, false, RowFilter::kFine};
        case kPB_Pixel32Texel32Env32ClampBilerp:
            return {32, false, RowFilter::kClamped};
        case kPB_Pixel16Texel32Env16ClampBilerp:
            return {16, false, RowFilter::kClamped};
        case kPB_Pixel32Texel8Env32:
            return {32, true, RowFilter::kPoint};
        default:
            return {16, true, RowFilter::kPoint};
    }
}

uint32_t ByteOf(uint32_t word, int i)
{
    return (word >> (8 * i)) & 0xFF;
}

// The 32-bit texel at texel row r, column c: base + (r * (rowBytes >> 2) + c) * 4.
uint32_t RowTexel(const CPB_PixelBucket& t, int64_t c, int64_t r)
{
    uint32_t texel = 0;
    std::memcpy(&texel, t.row0 + (r * (t.rowStride >> 2) + c) * 4, 4);
    return texel;
}

// The filtered texel at (u, v), already offset and shifted.
uint32_t RowFilteredTexel(const CPB_ScannerGouraud& s, RowFilter filter, int32_t u, int32_t v)
{
    const CPB_PixelBucket& tex = *s.mTexture;
    const uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
    const uint32_t um = s.mUMask, vm = s.mVMask;
    uint32_t c = (uu >> 17) & um, r = (vv >> 17) & vm;
    if (filter == RowFilter::kPoint)
        return RowTexel(tex, c, r);
    uint32_t c1 = c == um ? 0 : c + 1, r1 = r == vm ? 0 : r + 1;
    if (filter == RowFilter::kClamped) {
        // A column (row) with a bit outside the mask is the last one, which pairs with itself.
        c = (uu >> 17) & ~um ? um : uu >> 17;
        r = (vv >> 17) & ~vm ? vm : vv >> 17;
        c1 = c < um ? c + 1 : c;
        r1 = r < vm ? r + 1 : r;
    }
    const uint32_t t00 = RowTexel(tex, c, r), t01 = RowTexel(tex, c1, r), t10 = RowTexel(tex, c, r1),
                   t11 = RowTexel(tex, c1, r1);
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const int64_t b00 = ByteOf(t00, i), b01 = ByteOf(t01, i), b10 = ByteOf(t10, i), b11 = ByteOf(t11, i);
        int64_t byte;
        if (filter == RowFilter::kFine) {
            const int64_t fu = (uu >> 9) & 0xFF, fv = (vv >> 9) & 0xFF;
            const int64_t top = b00 + FloorDiv((b01 - b00) * fu, 256);
            const int64_t bottom = b10 + FloorDiv((b11 - b10) * fu, 256);
            byte = top + FloorDiv((bottom - top) * fv, 256);
        } else {
            const int64_t fu = (uu >> 15) & 3, fv = (vv >> 15) & 3;
            byte = ((b00 / 4) * (4 - fu) + (b01 / 4) * fu) / 4 * (4 - fv) +
                   ((b10 / 4) * (4 - fu) + (b11 / 4) * fu) / 4 * fv;
        }
        out |= static_cast<uint32_t>(byte) << (8 * i);
    }
    return out;
}

// The 32-bit product of texel level t (0..31) and colour level c: t c / 16 up to 127, then
// 8 t + 2 c - 256 up to 255; columns beyond the table hold its end.
uint32_t Product32(uint32_t t, int64_t c)
{
    c = std::clamp<int64_t>(c, 0, 255);
    return c <= 127 ? static_cast<uint32_t>(t * c / 16)
                    : static_cast<uint32_t>(std::min<int64_t>(8 * t + 2 * c - 256, 255));
}

// The 16-bit product of level t and column c: t c / 32 below 32, then t + c - 32 up to 31.
uint32_t Product16(uint32_t t, int64_t c)
{
    c = std::clamp<int64_t>(c, 0, 127);
    return c < 32 ? static_cast<uint32_t>(t * c / 32)
                  : static_cast<uint32_t>(std::min<int64_t>(t + c - 32, 31));
}

// The modulated colour of filtered texel f with the colour planes R, G, B at pixel (x, y).
uint32_t RowModulated(int bits, uint32_t f, int32_t R, int32_t G, int32_t B, int x, int y)
{
    const uint32_t level[3] = {(f >> 19) & 31, (f >> 11) & 31, (f >> 3) & 31};
    const int32_t plane[3] = {R, G, B};
    uint32_t out = 0;
    for (int ch = 0; ch < 3; ++ch) {
        if (bits == 32) {
            const int64_t column = plane[ch] < 0 ? 0 : plane[ch] >> 17;
            out |= Product32(level[ch], column) << (16 - 8 * ch);
        } else {
            const int64_t j = int64_t(kDoorLevel[y & 3][x & 3]) * 4096;  // the colour jitter
            const int64_t column = plane[ch] < 0 ? 0 : (plane[ch] + j) >> 19;
            out |= Product16(level[ch], column) << (10 - 5 * ch);
        }
    }
    return out;
}

// Blend of s into d with factor a (1..254): every byte d + floor((s - d) a / 256); 16-bit: the
// factor jittered to 0..32 and every 5-5-5 field d + floor((s - d) f / 32), the top bit set when
// both have it, or f = 0 and d has it, or f = 32 and s has it; in the 5-6-5 layout (red and blue
// mask 0xF81F) the same on the fields of 5, 6 and 5 bits.
uint32_t RowBlend(int bits, uint32_t d, uint32_t s, uint32_t a, int x, int y)
{
    uint32_t out = 0;
    if (bits == 32) {
        for (int i = 0; i < 4; ++i)
            out |= static_cast<uint32_t>(ByteOf(d, i) +
                                         FloorDiv((int64_t(ByteOf(s, i)) - ByteOf(d, i)) * a, 256))
                   << (8 * i);
        return out;
    }
    const int64_t f = (a + (kJitterLevel[y & 3][x & 3] >> 5)) >> 3;
    if (_grbmask16 == 0xF81Fu) {
        for (auto [shift, field] : {std::pair{0, 31}, {5, 63}, {11, 31}}) {
            const int64_t dv = (d >> shift) & field, sv = (s >> shift) & field;
            out |= static_cast<uint32_t>(dv + FloorDiv((sv - dv) * f, 32)) << shift;
        }
        return out;
    }
    for (int shift : {0, 5, 10}) {
        const int64_t dv = (d >> shift) & 31, sv = (s >> shift) & 31;
        out |= static_cast<uint32_t>(dv + FloorDiv((sv - dv) * f, 32)) << shift;
    }
    const bool dTop = d & 0x8000, sTop = s & 0x8000;
    if ((dTop && sTop) || (f == 0 && dTop) || (f == 32 && sTop))
        out |= 0x8000;
    return out;
}

// toFixed: the single-precision product times 2^25 in double, truncated; beyond the 32-bit
// range -2^31; then the offset k added and shifted right arithmetically by s.
int32_t RowToFixed(float p, int32_t k, int s)
{
    const double v = static_cast<double>(p) * 33554432.0;
    const int32_t t =
        v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : std::numeric_limits<int32_t>::min();
    return Wrap(int64_t(t) + k) >> s;
}

// The u and v of every pixel xl..xr-1 of line y: fn(x, u, v).
template <class Fn>
void RowCoordinates(const CPB_ScannerGouraud& s, uint32_t mask, int32_t k, int y, int xl, int xr, Fn fn)
{
    const int sh = s.mTextureShift & 31;
    const int32_t dx = xl - s.mRefX, dy = y - s.mRefY;
    if (!(mask & 0x8000)) {
        int32_t u = Wrap(int64_t(s.mUStepX) * dx + int64_t(s.mUStepY) * dy + s.mRefU + k) >> sh;
        int32_t v = Wrap(int64_t(s.mVStepX) * dx + int64_t(s.mVStepY) * dy + s.mRefV + k) >> sh;
        for (int x = xl; x < xr; ++x) {
            fn(x, u, v);
            u = Wrap(int64_t(u) + (s.mUStepX >> sh));
            v = Wrap(int64_t(v) + (s.mVStepX >> sh));
        }
        return;
    }
    const uint32_t m =
        s.mZStepX < 0 ? 0u - static_cast<uint32_t>(s.mZStepX) : static_cast<uint32_t>(s.mZStepX);
    const int h = m <= 31 ? 6 : m <= 2047 ? 5 : m <= 524287 ? 4 : 3;
    const float n = static_cast<float>(1 << h);
    const float DZ = n * s.mDZDX, DU = n * s.mDUDX, DV = n * s.mDVDX;
    const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
    const float Z = (fdx * s.mDZDX + s.mRefZf) + fdy * s.mDZDY;
    const float U = (fdx * s.mDUDX + s.mRefUZ) + fdy * s.mDUDY;
    const float V = (fdx * s.mDVDX + s.mRefVZ) + fdy * s.mDVDY;
    const float r = 1.0f / Z;
    int32_t u = RowToFixed(U * r, k, sh), v = RowToFixed(r * V, k, sh);
    float Ze = Z + DZ, Ue = U + DU, Ve = V + DV, re = 1.0f / Ze;
    const int run = s.mZStepX == 0 ? xr - xl : 1 << h;
    for (int x = xl; x < xr;) {
        const int32_t du = Wrap(int64_t(RowToFixed(re * Ue, k, sh)) - u) >> h;
        const int32_t dv = Wrap(int64_t(RowToFixed(re * Ve, k, sh)) - v) >> h;
        int e = x + run;
        if (e < xr) {
            Ve += DV, Ze += DZ, re = 1.0f / Ze, Ue += DU;
        } else {
            e = xr;
        }
        for (; x < e; ++x) {
            fn(x, u, v);
            u = Wrap(int64_t(u) + du);
            v = Wrap(int64_t(v) + dv);
        }
    }
}

uint8_t* RowPixel(const CPB_PixelBucket& b, int bits, int x, int y)
{
    const int64_t shift = bits == 32 ? 2 : 1;
    return b.row0 + ((int64_t(b.rowStride) >> shift) * y + x) * (bits / 8);
}

// The map texel of pixel (x, y) at map position ls, lt: the position jittered by the dither of
// amount 0 (the same for both), moved by whole texels ou, ov, 256-texel wrap.
uint32_t RowMapTexel(const CPB_ScannerEnv& s, int x, int y, uint32_t ls, uint32_t lt, int ou = 0, int ov = 0)
{
    const int k = (25 - s.mEnvShift) & 31;
    const uint32_t e = (static_cast<uint32_t>(kDoorLevel[y & 3][x & 3]) << 12) >> 3;
    const uint32_t column = (((ls + e) >> k) + uint32_t(ou)) & 255,
                   row = (((lt + e) >> k) + uint32_t(ov)) & 255;
    uint32_t L = 0;
    std::memcpy(&L, s.mEnvBucket.pixels + (int64_t(row) * (s.mEnvBucket.rowBytes >> 2) + column) * 4, 4);
    return L;
}

// The table rows of the texel (nearest or filtered, scaled by the tint when it is on) or, in the
// untextured rows, of the constant colour; each channel multiplied by map byte through the product
// tables, 16-bit columns with the ordered dither.
uint32_t RowMapLit(const CPB_ScannerEnv& s, const RowClass& rc, uint32_t mask, int x, int y, uint32_t texel,
                   uint32_t map)
{
    const int k = (25 - s.mEnvShift) & 31;
    const uint32_t light[3] = {ByteOf(map, 2), ByteOf(map, 1), ByteOf(map, 0)};
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t row =
            (mask & 0x100)
                ? (ByteOf(texel, 2 - c) * (s.mEnvTextureMode ? uint32_t(s.mEnvColor[c]) : 256u)) >> 11
            : rc.bits == 32 ? uint32_t(s.mEnvColorRow[c]) / 256
                            : uint32_t(s.mEnvColorRowHalf[c]) / 128;
        if (rc.bits == 32) {
            colour |= Product32(row, light[c]) << (16 - 8 * c);
        } else {
            const uint32_t dd = (static_cast<uint32_t>(kDoorLevel[y & 3][x & 3]) << 12) >> k;
            const int32_t shifts[3] = {_grshift16, _ggshift16, _gbshift16};
            colour |= Product16(row, (light[c] + dd) >> 2) << shifts[c];
        }
    }
    return colour;
}

// The pixel over dest of a map-lit row at map position ls, lt (moved by the bump texel's offsets
// with 0x20000): weighed by the map texel's coverage (0x1000000), by the texel's alpha or,
// untextured, by the alpha table's first entry (0x200000), else by the opacity (0x20) or stored;
// false where the weight is 0 (nothing read beyond it).
bool RowMapPixel(const CPB_ScannerEnv& s, const RowClass& rc, uint32_t mask, int x, int y, int32_t u,
                 int32_t v, uint32_t ls, uint32_t lt, uint32_t dest, uint32_t* out)
{
    // A bump map without a texture: the environment colour's rows, the bump push kept.
    const bool textured = (mask & 0x100) && s.mTexture;
    const uint32_t texel = textured ? RowFilteredTexel(s, rc.filter, u, v) : 0;
    uint32_t map = 0, a = 255;
    if (mask & 0x1000000) {
        map = RowMapTexel(s, x, y, ls, lt);
        a = (s.mAlphaTable[map >> 24] * s.mOpacity) >> 8;
    } else if (mask & 0x200000) {
        a = (s.mAlphaTable[texel >> 24] * s.mOpacity) >> 8;
    } else if (mask & 0x20) {
        a = s.mOpacity;
    }
    if (a == 0)
        return false;
    if (!(mask & 0x1000000)) {
        // The bump texel on the texture's grid: its high nibble's offset moves the map column, its
        // low nibble's the map row.
        int ou = 0, ov = 0;
        if (mask & 0x20000) {
            const uint32_t c = (uint32_t(u) >> 17) & s.mUMask, r = (uint32_t(v) >> 17) & s.mVMask;
            const CPB_PixelBucket& b = *s.mTexture2;
            auto at = [&b](uint32_t cc, uint32_t rr) { return b.row0[int64_t(rr) * b.rowStride + cc]; };
            uint32_t bump = at(c, r);
            if (mask & 0x40000) {
                // Filtered (0x40000): each nibble weighed on its own by the 8-bit fractions over the
                // right and lower neighbours, which stay on the last column and row.
                const uint32_t c1 = c < s.mUMask ? c + 1 : c, r1 = r < s.mVMask ? r + 1 : r;
                const int64_t fs = (uint32_t(u) >> 9) & 255, ft = (uint32_t(v) >> 9) & 255;
                bump = 0;
                for (int shift : {4, 0}) {
                    auto n = [&](uint32_t cc, uint32_t rr) { return int64_t((at(cc, rr) >> shift) & 15); };
                    const int64_t top = n(c, r) + FloorDiv((n(c1, r) - n(c, r)) * fs, 256);
                    const int64_t bottom = n(c, r1) + FloorDiv((n(c1, r1) - n(c, r1)) * fs, 256);
                    bump |= uint32_t(top + FloorDiv((bottom - top) * ft, 256)) << shift;
                }
            }
            ou = s.mBumpOffsets[bump >> 4], ov = s.mBumpOffsets[bump & 15];
        }
        map = RowMapTexel(s, x, y, ls, lt, ou, ov);
    }
    const uint32_t colour = RowMapLit(s, rc, textured ? mask : mask & ~0x100u, x, y, texel, map);
    *out = a >= 255 ? colour : RowBlend(rc.bits, dest, colour, a, x, y);
    return true;
}

// One pixel of a texture row at (x, y) with depth z, coordinates u, v, colour planes R, G, B and,
// for the light-mapped rows (env not null), the light position ls, lt.
void RowTexturePixel(CPB_ScannerGouraud& s, const CPB_ScannerEnv* env, const RowClass& rc, uint32_t mask,
                     int x, int y, int32_t z, int32_t u, int32_t v, int32_t R, int32_t G, int32_t B,
                     uint32_t ls, uint32_t lt)
{
    const uint32_t d = static_cast<uint32_t>(kDoorLevel[y & 3][x & 3]) * 4096;
    int32_t* entry = (mask & 0xC) ? s.mZBuffer + int64_t(y) * s.mBucket.width + x : nullptr;
    if ((mask & 0x8) && !(z >= *entry))
        return;
    if ((mask & 0x40) && !(d < (s.mOpacity << 12)))
        return;
    if (mask & 0x4)
        *entry = z;
    if (mask == 0x4 || mask == 0xC)
        return;
    uint8_t* p = RowPixel(s.mBucket, rc.bits, x, y);
    uint32_t dest = 0;
    std::memcpy(&dest, p, rc.bits / 8);
    uint32_t out;
    if (env) {
        if (!RowMapPixel(*env, rc, mask, x, y, u, v, ls, lt, dest, &out))
            return;
    } else if (rc.texel8) {
        // The one offset (d >> 3) - 0x10000 moves u and v alike: half a texel back plus the jitter.
        const uint32_t o = (d >> 3) - 0x10000u;
        const uint32_t column = ((static_cast<uint32_t>(u) + o) >> 17) & s.mUMask;
        const uint32_t row = ((static_cast<uint32_t>(v) + o) >> 17) & s.mVMask;
        const uint32_t texel = s.mTexture->row0[int64_t(row) * s.mTexture->rowStride + column];
        const uint32_t k = (s.mOpacity * s.mAlphaTable[texel]) >> 8;
        uint32_t back = 0;
        std::memcpy(&back, RowPixel(s.mBackBucket, rc.bits, x, y), rc.bits / 8);
        const uint32_t colour = rc.bits == 16 ? s.mPolyValue & 0xFFFF : s.mPolyValue;
        out = k == 0 ? back : k >= 255 ? colour : RowBlend(rc.bits, back, colour, k, x, y);
    } else {
        const uint32_t f = RowFilteredTexel(s, rc.filter, u, v);
        uint32_t colour;
        if (mask & 0x4000)
            colour = RowModulated(rc.bits, f, R, G, B, x, y);
        else if (rc.bits == 16)
            colour = (ByteOf(f, 2) >> 3) << 10 | (ByteOf(f, 1) >> 3) << 5 | ByteOf(f, 0) >> 3;
        else
            colour = f;
        out = colour;
        if (mask & 0x20) {
            const uint32_t a = (mask & 0x200000) ? (s.mOpacity * s.mAlphaTable[f >> 24]) >> 8 : s.mOpacity;
            if (a == 0)
                return;
            if (a <= 254)
                out = RowBlend(rc.bits, dest, colour, a, x, y);
        }
    }
    std::memcpy(p, &out, rc.bits / 8);
}

int RefTextureRows(CPB_ScannerGouraud& s, const CPB_ScannerEnv* env, uint8_t pixelClass, uint32_t mask,
                   unsigned a, unsigned b, int y0, int y1)
{
    if (y0 >= y1)
        return y1;
    const RowClass rc = RowClassOf(pixelClass);
    const int32_t xa = s.mEdgeX[a], xb = s.mEdgeX[b];
    const bool bLeft = xa == xb ? s.mEdgeStep[b] < s.mEdgeStep[a] : xb < xa;
    const unsigned left = bLeft ? b : a, right = bLeft ? a : b;
    int32_t L = s.mEdgeX[left], R = s.mEdgeX[right];
    const bool filtered = rc.filter != RowFilter::kPoint;
    for (int y = y0; y < y1; ++y) {
        const int xl = static_cast<int>(std::max<int64_t>((int64_t(L) + 2047) >> 12, s.mClip.left));
        const int xr = static_cast<int>(std::min<int64_t>((int64_t(R) + 2048) >> 12, s.mClip.right));
        if (xl < xr) {
            const int32_t dx = xl - s.mRefX, dy = y - s.mRefY;
            const int32_t z0 = Wrap(int64_t(s.mZStepX) * dx + int64_t(s.mZStepY) * dy + s.mZOffset + s.mRefZ);
            auto plane = [&](int32_t ref, int32_t stepX, int32_t stepY) {
                return Wrap(int64_t(stepX) * dx + int64_t(stepY) * dy + ref);
            };
            const int32_t R0 = plane(s.mRefR, s.mRStepX, s.mRStepY),
                          G0 = plane(s.mRefG, s.mGStepX, s.mGStepY),
                          B0 = plane(s.mRefB, s.mBStepX, s.mBStepY);
            // The light position (the red and green planes) starts on a light-texel boundary when it
            // does not change along the row.
            const int k = (25 - s.mEnvShift) & 31;
            const uint32_t S0 = s.mRStepX == 0 ? uint32_t(R0) & (~0u << k) : uint32_t(R0);
            const uint32_t T0 = s.mGStepX == 0 ? uint32_t(G0) & (~0u << k) : uint32_t(G0);
            auto pixel = [&](int x, int32_t u, int32_t v) {
                const int64_t n = x - xl;
                RowTexturePixel(s, env, rc, mask, x, y, Wrap(z0 + n * s.mZStepX), u, v,
                                Wrap(R0 + n * s.mRStepX), Wrap(G0 + n * s.mGStepX), Wrap(B0 + n * s.mBStepX),
                                uint32_t(Wrap(S0 + n * s.mRStepX)), uint32_t(Wrap(T0 + n * s.mGStepX)));
            };
            if (mask == 0x4 || mask == 0xC || (env && !(mask & 0x100)))
                for (int x = xl; x < xr; ++x)
                    pixel(x, 0, 0);
            else
                RowCoordinates(s, mask, filtered ? -0x10000 : 0, y, xl, xr, pixel);
        }
        L = Wrap(int64_t(L) + s.mEdgeStep[left]);
        R = Wrap(int64_t(R) + s.mEdgeStep[right]);
    }
    s.mEdgeX[left] = L;
    s.mEdgeX[right] = R;
    return y1;
}

}  // namespace

int PB_RefTextureRowSpan(CPB_ScannerGouraud& s, uint8_t pixelClass, uint32_t mask, unsigned a, unsigned b,
                         int y0, int y1)
{
    return RefTextureRows(s, nullptr, pixelClass, mask, a, b, y0, y1);
}

int PB_RefTextureRowSpan(CPB_ScannerEnv& s, uint8_t pixelClass, uint32_t mask, unsigned a, unsigned b, int y0,
                         int y1)
{
    return RefTextureRows(s, (mask & 0x400000) ? &s : nullptr, pixelClass, mask, a, b, y0, y1);
}
