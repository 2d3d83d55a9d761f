#include "rv_base/rv_raster.h"

#include "rv_base/rv_imageops.h"

#include <algorithm>
#include <mutex>
#include <new>

// ---- Process-wide shading tables -------------------------------------------------------------------

uint32_t RV_Raster::gShadingTable32[256][256];
uint16_t RV_Raster::gShadingTable15[256][256];
uint8_t RV_Raster::gShadingTable8[256][256];
std::atomic<bool> RV_Raster::gTablesInit{false};

namespace {

std::once_flag gShadingOnce;

constexpr float kBoxCleared = 1000000.0f;

inline int32_t SaturateFixed(int64_t v)
{
    if (v > RVi_kFixedLimit)
        return RVi_kFixedLimit;
    return v < -RVi_kFixedLimit ? -RVi_kFixedLimit : static_cast<int32_t>(v);
}

// floor(v) as a row or column index, kept within ±2^30 so that row arithmetic cannot overflow.
inline int32_t FloorIndex(double v)
{
    const double f = std::floor(v);
    return f > 1073741824.0 ? 1073741824 : (f < -1073741824.0 ? -1073741824 : static_cast<int32_t>(f));
}

// The slots set in mask, in ascending order, into list; returns how many.
inline int ListSlots(uint32_t mask, int* list)
{
    int n = 0;
    for (int k = 0; k < RV_poly::kSlots; ++k)
        if (mask & RVi_SlotBit(k))
            list[n++] = k;
    return n;
}

// Hands each chain its next edges until it reaches past row y: chain a walks the vertices backwards
// from the top, chain b forwards; prep(from, to, chain) sets a chain up at row y. remaining counts
// the edges not yet taken.
template <class Chain, class Prep>
void TakeEdges(const RV_poly& work, Chain& a, Chain& b, int32_t y, int32_t& remaining, Prep&& prep)
{
    const int32_t count = work.count;
    while (a.endRow <= y && remaining > 0) {
        const int32_t next = a.vertex == 0 ? count - 1 : a.vertex - 1;
        prep(work.vertex[a.vertex], work.vertex[next], a);
        a.vertex = next;
        a.endRow = FloorIndex(static_cast<double>(work.vertex[next][RV_poly::kY]) + 0.5);
        --remaining;
    }
    while (b.endRow <= y && remaining > 0) {
        const int32_t next = b.vertex + 1 == count ? 0 : b.vertex + 1;
        prep(work.vertex[b.vertex], work.vertex[next], b);
        b.vertex = next;
        b.endRow = FloorIndex(static_cast<double>(work.vertex[next][RV_poly::kY]) + 0.5);
        --remaining;
    }
}

inline uint8_t LookupIndex(const uint8_t* lookup, unsigned r, unsigned g, unsigned b)
{
    return lookup[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
}

}  // namespace

void RV_Raster::BuildShadingTables()
{
    const RV_palette* system = RV_Palette::SystemPalette()->Palette();
    for (int i = 0; i < 256; ++i) {
        const uint32_t entry = system->entries ? system->entries[i] : 0u;
        const float rgb[3] = {static_cast<float>((entry >> 8) & 0xFF),
                              static_cast<float>((entry >> 16) & 0xFF), static_cast<float>(entry >> 24)};
        for (int j = 0; j < 256; ++j) {
            uint32_t out[3];
            for (int c = 0; c < 3; ++c) {
                float v = rgb[c];
                if (j < 128)
                    v = v * (static_cast<float>(j) * 0.0078125f);
                else if (j > 128)
                    v = v + (255.0f - v) * static_cast<float>(j - 128) / 127.0f;
                out[c] = v < 0.0f ? 0u : (v > 255.05f ? 255u : static_cast<uint32_t>(v));
            }
            gShadingTable32[i][j] = (out[2] << 24) | (out[1] << 16) | (out[0] << 8) | 0xFFu;
            gShadingTable15[i][j] =
                static_cast<uint16_t>(((out[0] >> 3) << 10) | ((out[1] >> 3) << 5) | (out[2] >> 3));
            gShadingTable8[i][j] = system->lookup ? LookupIndex(system->lookup, out[0], out[1], out[2]) : 0;
        }
    }
    gTablesInit.store(true, std::memory_order_release);
}

// ---- Construction and settings ---------------------------------------------------------------------

RV_poly::RV_poly() : mode(0), count(0), vertex{} {}

RV_Raster::RV_Raster()
    : fDest(),
      fDestStride(0),
      fFormat(kFormatNone),
      fTexture(),
      fOpacityMap(),
      fTextureRowCount(0),
      fOpacityRowCount(0),
      fRepeatTextures(false),
      fPalette(),
      fScanDoubling(false),
      fColor32(0xFFFFFFFFu),
      fColor555(0xFFFF),
      fColorIndex(0),
      fShadeIndex(0),
      fHalfWidth(0.0f),
      fHalfHeight(0.0f),
      fMinX(kBoxCleared),
      fMinY(kBoxCleared),
      fMinZ(kBoxCleared),
      fMaxX(-kBoxCleared),
      fMaxY(-kBoxCleared),
      fMaxZ(-kBoxCleared),
      fTextureCallback(nullptr),
      fTextureCallbackData(nullptr),
      fWork(),
      fSpan(),
      fChainA(),
      fChainB(),
      fFloatA(),
      fFloatB()
{}

RV_Raster::~RV_Raster() = default;

void RV_Raster::SetDest(const RV_image* image, const RV_palette* palette)
{
    std::call_once(gShadingOnce, BuildShadingTables);
    RVi_NeedAlphaTables();  // the blending fillers read gAlphaMask through TintPixel32

    fDest = image ? *image : RV_image();
    if (!fDest.pixels || fDest.width <= 0 || fDest.height <= 0) {
        fDest.pixels = nullptr;
        fDest.width = 0;
        fDest.height = 0;
    }
    fDestStride = fDest.pixels ? RVi_RowStride(&fDest) : 0;
    switch (fDest.pixels ? fDest.pixelBytes : 0) {
        case 1:
            fFormat = kFormat8;
            break;
        case 2:
            fFormat = kFormat16;
            break;
        case 4:
            fFormat = kFormat32;
            break;
        default:
            fFormat = kFormatNone;
            break;
    }
    // Every index lookup reads the inverse table: a palette without one cannot serve.
    if (palette && palette->count > 0 && palette->entries && palette->lookup)
        fPalette = *palette;
    else
        fPalette = *RV_Palette::SystemPalette()->Palette();
    fHalfWidth = static_cast<float>(fDest.width) * 0.5f;
    fHalfHeight = static_cast<float>(fDest.height) * 0.5f;
}

void RV_Raster::SetColor(unsigned char r, unsigned char g, unsigned char b)
{
    fColor32 = (uint32_t(b) << 24) | (uint32_t(g) << 16) | (uint32_t(r) << 8) | 0xFFu;
    fColor555 = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    const RV_palette* system = RV_Palette::SystemPalette()->Palette();
    const uint8_t* lookup = fPalette.lookup ? fPalette.lookup : system->lookup;
    fColorIndex = lookup ? LookupIndex(lookup, r, g, b) : 0;
    fShadeIndex = system->lookup ? LookupIndex(system->lookup, r, g, b) : 0;
}

namespace {

// Points rows[i] at row i of image, reusing the table when it already has image's height.
void BuildRowTable(const RV_image& image, std::unique_ptr<uint8_t*[]>& rows, int32_t& rowCount)
{
    if (!rows || rowCount != image.height) {
        rows.reset(new (std::nothrow) uint8_t*[static_cast<size_t>(image.height)]);
        rowCount = rows ? image.height : 0;
    }
    const ptrdiff_t stride = RVi_RowStride(&image);
    for (int32_t i = 0; i < rowCount; ++i)
        rows[i] = image.pixels + stride * i;
}

// A usable image descriptor for texturing; anything else clears it.
bool SetRowImage(const RV_image* image, RV_image& field, std::unique_ptr<uint8_t*[]>& rows, int32_t& rowCount)
{
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0 ||
        (image->pixelBytes != 1 && image->pixelBytes != 2 && image->pixelBytes != 4)) {
        field = RV_image();
        rows.reset();
        rowCount = 0;
        return false;
    }
    field = *image;
    BuildRowTable(field, rows, rowCount);
    if (!rows) {
        field = RV_image();
        return false;
    }
    return true;
}

}  // namespace

void RV_Raster::SetTexture(const RV_image* image)
{
    SetRowImage(image, fTexture, fTextureRows, fTextureRowCount);
}

void RV_Raster::SetOpacityMap(const RV_image* image)
{
    SetRowImage(image, fOpacityMap, fOpacityRows, fOpacityRowCount);
}

bool RV_Raster::HasTexture(int32_t pixelBytes) const
{
    return fTexture.pixels && fTextureRows && fTexture.pixelBytes == pixelBytes;
}

bool RV_Raster::HasOpacityMap() const
{
    return fOpacityMap.pixels && fOpacityRows && fOpacityMap.pixelBytes == 4;
}

void RV_Raster::LoadSpanState()
{
    SpanState& s = fSpan;
    s.dest = fDest.pixels;
    s.destStride = fDestStride;
    s.width = fDest.width;
    s.height = fDest.height;
    s.color32 = fColor32;
    s.color555 = fColor555;
    s.colorIndex = fColorIndex;
    s.shadeIndex = fShadeIndex;
    s.lookup = fPalette.lookup;
    s.texRows = fTextureRows.get();
    s.texWidth = fTexture.pixels ? fTexture.width : 0;
    s.texHeight = fTexture.pixels ? fTexture.height : 0;
    s.opacityRows = HasOpacityMap() ? fOpacityRows.get() : nullptr;
    s.opacityWidth = s.opacityRows ? fOpacityMap.width : 0;
    s.opacityHeight = s.opacityRows ? fOpacityMap.height : 0;
    s.repeat = fRepeatTextures;
    s.texture = &fTexture;
    s.callback = fTextureCallback;
    s.callbackData = fTextureCallbackData;
}

// ---- Box ---------------------------------------------------------------------------------------------

void RV_Raster::ClearBBox()
{
    fMinX = fMinY = fMinZ = kBoxCleared;
    fMaxX = fMaxY = fMaxZ = -kBoxCleared;
}

bool RV_Raster::GetBBox(float* minX, float* minY, float* maxX, float* maxY) const
{
    const float w = static_cast<float>(fDest.width);
    const float h = static_cast<float>(fDest.height);
    *minX = RVi_ClampF(fMinX, 0.0f, w);
    *minY = RVi_ClampF(fMinY, 0.0f, h);
    *maxX = RVi_ClampF(fMaxX, 0.0f, w);
    *maxY = RVi_ClampF(fMaxY, 0.0f, h);
    return fMinX <= fMaxX && *maxX >= *minX && *maxY >= *minY;
}

bool RV_Raster::GetZRange(float* minZ, float* maxZ) const
{
    *minZ = fMinZ;
    *maxZ = fMaxZ;
    return fMinZ <= fMaxZ;
}

// ---- Vertex preparation --------------------------------------------------------------------------------

bool RV_Raster::LoadWork(const RV_poly* poly)
{
    if (!poly || poly->count <= 0 || poly->count > RV_poly::kMaxVertices)
        return false;
    fWork.mode = poly->mode;
    fWork.count = poly->count;
    for (int32_t i = 0; i < poly->count; ++i)  // fixed-size copies: inlined, unlike one of count · 44 bytes
        std::memcpy(fWork.vertex[i], poly->vertex[i], sizeof fWork.vertex[i]);
    return true;
}

void RV_Raster::DrawPoly(RV_poly* poly)
{
    if (LoadWork(poly))
        FillPoly();
}

void RV_Raster::DrawPoly_f(RV_poly* poly)
{
    if (LoadWork(poly))
        FillPoly_f();
}

bool RV_Raster::FillPoly()
{
    int32_t top = 0;
    int32_t firstRow = 0;
    const bool gouraud = fWork.mode == 2;
    if (!(gouraud ? PrepareVerticesGouraud(&top, &firstRow) : PrepareVertices(false, &top, &firstRow)))
        return false;
    const SpanChoice choice = ChooseSpan(fWork.mode);
    if (choice.fill)
        WalkFixed(top, firstRow, choice);
    return true;
}

bool RV_Raster::FillPoly_f()
{
    int32_t top = 0;
    int32_t firstRow = 0;
    if (!PrepareVertices(true, &top, &firstRow))
        return false;
    const SpanChoice_f choice = ChooseSpan_f(fWork.mode);
    if (choice.fill)
        WalkFloat(top, firstRow, choice);
    return true;
}

// View units to pixels (y down), attributes to their span units: shade and colour 0 ... 255, depth in
// 1/32768, texture coordinates in texels for the texture modes. Records the extremes and the top vertex
// (the first of equal smallest y).
bool RV_Raster::PrepareVertices(bool floatWalker, int32_t* top, int32_t* firstRow)
{
    return PrepareVertexBox<true>(floatWalker, top, firstRow);
}

// Mode 2: only x, y, z and r, g, b are prepared, and the box grows in x and y only.
bool RV_Raster::PrepareVerticesGouraud(int32_t* top, int32_t* firstRow)
{
    return PrepareVertexBox<false>(false, top, firstRow);
}

template <bool kAllAttributes>
bool RV_Raster::PrepareVertexBox(bool floatWalker, int32_t* top, int32_t* firstRow)
{
    const uint8_t mode = fWork.mode;
    const bool texels = kAllAttributes && (floatWalker ? mode > 6 : (mode >= 7 && mode <= 15));
    const float texW = static_cast<float>(fTexture.pixels ? fTexture.width : 0);
    const float texH = static_cast<float>(fTexture.pixels ? fTexture.height : 0);
    constexpr int kLastColor = kAllAttributes ? RV_poly::kA : RV_poly::kB;
    float minX = kBoxCleared, minY = kBoxCleared, minZ = kBoxCleared;
    float maxX = -kBoxCleared, maxY = -kBoxCleared, maxZ = -kBoxCleared;
    int32_t topIndex = 0;
    for (int32_t i = 0; i < fWork.count; ++i) {
        float* v = fWork.vertex[i];
        v[RV_poly::kX] = v[RV_poly::kX] * fHalfHeight + fHalfWidth;
        v[RV_poly::kY] = fHalfHeight - v[RV_poly::kY] * fHalfHeight;
        if (!std::isfinite(v[RV_poly::kX]) || !std::isfinite(v[RV_poly::kY]))
            return false;
        if constexpr (kAllAttributes)
            v[RV_poly::kShade] = RVi_ClampF(v[RV_poly::kShade] * 255.0f, 0.0f, 255.0f);
        v[RV_poly::kZ] = RVi_ClampF(v[RV_poly::kZ] * 32768.0f, -32768.0f, 32768.0f);
        for (int k = RV_poly::kR; k <= kLastColor; ++k)
            v[k] = RVi_ClampF(v[k] * 255.0f, 0.0f, 255.0f);
        if (texels) {
            // Not clamped here: u = W at the right edge keeps texel j's centre at j + 0.5, so an image at
            // its own size lands pixel for pixel; the span fillers clamp when they read.
            v[RV_poly::kU] *= texW;
            v[RV_poly::kV] *= texH;
        }
        if (v[RV_poly::kY] < minY) {
            minY = v[RV_poly::kY];
            topIndex = i;
        }
        minX = std::min(minX, v[RV_poly::kX]);
        maxX = std::max(maxX, v[RV_poly::kX]);
        maxY = std::max(maxY, v[RV_poly::kY]);
        minZ = std::min(minZ, v[RV_poly::kZ]);
        maxZ = std::max(maxZ, v[RV_poly::kZ]);
    }
    if (maxX < 0.0f || maxY < 0.0f || minX >= static_cast<float>(fDest.width) ||
        minY >= static_cast<float>(fDest.height))
        return false;
    fMinX = std::min(fMinX, minX);
    fMinY = std::min(fMinY, minY);
    fMaxX = std::max(fMaxX, maxX);
    fMaxY = std::max(fMaxY, maxY);
    if constexpr (kAllAttributes) {
        fMinZ = std::min(fMinZ, minZ);
        fMaxZ = std::max(fMaxZ, maxZ);
    }
    *top = topIndex;
    *firstRow = FloorIndex(static_cast<double>(minY) - 0.5) + 1;
    return true;
}

// ---- Fixed-point edge walk -----------------------------------------------------------------------------
//
// A scanline y covers the pixel centres at y + 0.5. An edge from P down to Q serves the rows from
// floor(P.y + 0.5) up to, not including, floor(Q.y + 0.5): the rows whose centre lies in (P.y, Q.y].
// Each chain's state is sampled at the centre of the row where its edge starts, so two polygons sharing
// an edge compute the same edge values on every row and split its pixels without overlap.

// The edge from `from` to `to` (from above), sampled at the centre of row y: each slot k in slots
// starts at F(from_k + slope_k · t) and steps by F(slope_k), F being 16.16 saturated at ±32760.
void RV_Raster::PrepIncY(const float* from, const float* to, FixedChain& chain, int32_t y, uint32_t slots)
{
    double dy = static_cast<double>(to[RV_poly::kY]) - from[RV_poly::kY];
    if (dy == 0.0)
        dy = 1.0;
    // from + (to - from) · (t / dy) equals to exactly at the edge's far end (t = dy).
    const double t = (static_cast<double>(y) + 0.5) - from[RV_poly::kY];
    const double along = t / dy;
    for (int k = 0; k < RV_poly::kSlots; ++k) {
        if (!(slots & RVi_SlotBit(k)))
            continue;
        const double change = static_cast<double>(to[k]) - from[k];
        chain.edge[k] = RVi_ToFixed(from[k] + change * along);
        chain.inc[k] = RVi_ToFixed(change / dy);
    }
}

void RV_Raster::WalkFixed(int32_t top, int32_t firstRow, SpanChoice choice)
{
    const int32_t count = fWork.count;
    const int32_t height = fDest.height;
    const uint32_t slots = (choice.slots | RVi_SlotBit(RV_poly::kX)) & ~RVi_SlotBit(RV_poly::kY);
    int slotList[RV_poly::kSlots];
    const int slotCount = ListSlots(slots, slotList);

    FixedChain& a = fChainA;
    FixedChain& b = fChainB;
    a.vertex = b.vertex = top;
    a.endRow = b.endRow = firstRow - 1;
    int32_t remaining = count;
    int32_t y = firstRow;

    auto step = [&](FixedChain& c, int64_t rows) {
        for (int i = 0; i < slotCount; ++i) {
            const int k = slotList[i];
            c.edge[k] =
                SaturateFixed(static_cast<int64_t>(c.edge[k]) + static_cast<int64_t>(c.inc[k]) * rows);
        }
    };

    while (remaining > 0) {
        TakeEdges(fWork, a, b, y, remaining, [&](const float* from, const float* to, auto& chain) {
            PrepIncY(from, to, chain, y, slots);
        });
        if (y < a.endRow && y < b.endRow && y < height) {
            int32_t n = std::min(std::min(a.endRow - y, b.endRow - y), height - y);
            if (y < 0) {
                // Rows above the image: stepped, not filled (saturating steps compose exactly).
                const int32_t skipped = std::min(n, -y);
                step(a, skipped);
                step(b, skipped);
                y += skipped;
                n -= skipped;
            }
            for (; n > 0; --n, ++y) {
                if (!fScanDoubling || (y & 1) == 0) {
                    if (a.edge[RV_poly::kX] < b.edge[RV_poly::kX])
                        choice.fill(*this, y, a.edge, b.edge);
                    else
                        choice.fill(*this, y, b.edge, a.edge);
                }
                step(a, 1);
                step(b, 1);
            }
        }
        if (y >= height)
            break;
    }
}

// ---- Floating-point edge walk --------------------------------------------------------------------------

void RV_Raster::PrepIncY_f(const float* from, const float* to, FloatChain& chain, int32_t y, uint32_t slots)
{
    float dy = to[RV_poly::kY] - from[RV_poly::kY];
    if (dy == 0.0f)
        dy = 1.0f;
    const float t = (static_cast<float>(y) + 0.5f) - from[RV_poly::kY];
    for (int k = 0; k < RV_poly::kSlots; ++k) {
        if (!(slots & RVi_SlotBit(k)))
            continue;
        const float slope = (to[k] - from[k]) / dy;
        chain.base[k] = from[k] + slope * t;
        chain.inc[k] = slope;
        chain.edge[k] = chain.base[k];
    }
    chain.setupRow = y;
}

void RV_Raster::WalkFloat(int32_t top, int32_t firstRow, SpanChoice_f choice)
{
    const int32_t count = fWork.count;
    const int32_t height = fDest.height;
    const uint32_t slots = (choice.slots | RVi_SlotBit(RV_poly::kX)) & ~RVi_SlotBit(RV_poly::kY);
    int slotList[RV_poly::kSlots];
    const int slotCount = ListSlots(slots, slotList);

    FloatChain& a = fFloatA;
    FloatChain& b = fFloatB;
    a.vertex = b.vertex = top;
    a.endRow = b.endRow = firstRow - 1;
    int32_t remaining = count;
    int32_t y = firstRow;

    // Row y of a chain is base + (y - setupRow) · inc, so the values do not depend on how the rows
    // were grouped (two polygons sharing an edge see the same values).
    auto at = [&](FloatChain& c, int32_t row) {
        const float j = static_cast<float>(row - c.setupRow);
        for (int i = 0; i < slotCount; ++i) {
            const int k = slotList[i];
            c.edge[k] = c.base[k] + c.inc[k] * j;
        }
    };

    while (remaining > 0) {
        TakeEdges(fWork, a, b, y, remaining, [&](const float* from, const float* to, auto& chain) {
            PrepIncY_f(from, to, chain, y, slots);
        });
        if (y < a.endRow && y < b.endRow && y < height) {
            int32_t n = std::min(std::min(a.endRow - y, b.endRow - y), height - y);
            if (y < 0) {
                const int32_t skipped = std::min(n, -y);
                y += skipped;
                n -= skipped;
            }
            for (; n > 0; --n, ++y) {
                if (!fScanDoubling || (y & 1) == 0) {
                    at(a, y);
                    at(b, y);
                    if (a.edge[RV_poly::kX] < b.edge[RV_poly::kX])
                        choice.fill(*this, y, a.edge, b.edge);
                    else
                        choice.fill(*this, y, b.edge, a.edge);
                }
            }
        }
        if (y >= height)
            break;
    }
}
