#include "PlatformBasics/PB_Core/PB_PixelFX.h"

#include <algorithm>
#include <cstring>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words assume little-endian");

namespace {

// ---------------------------------------------------------------------------------------------
// Pixel codecs: each reads and writes one pixel as the 32-bit word 0xAARRGGBB.

struct Layout16 {
  uint32_t rBits, gBits, bBits;
};

Layout16 LayoutOf(int32_t format) {
  switch (format) {
    case kPB_Format655: return {6, 5, 5};
    case kPB_Format556: return {5, 5, 6};
    case kPB_Format565: return {5, 6, 5};
    default: return {5, 5, 5};
  }
}

uint32_t Expand(uint32_t v, uint32_t bits) {
  // Replicate the top bits so that the largest field value maps to 255.
  v <<= (8 - bits);
  return v | (v >> bits);
}

struct Grey8 {
  static constexpr int kBytes = 1;
  static uint32_t Read(const uint8_t* p, const Layout16&) {
    uint32_t g = p[0];
    return 0xFF000000u | (g << 16) | (g << 8) | g;
  }
  static void Write(uint8_t* p, uint32_t w, const Layout16&) {
    uint32_t r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF;
    p[0] = static_cast<uint8_t>((77 * r + 151 * g + 28 * b) >> 8);
  }
};

struct Rgb16 {
  static constexpr int kBytes = 2;
  static uint32_t Read(const uint8_t* p, const Layout16& l) {
    uint32_t v;
    uint16_t h;
    std::memcpy(&h, p, 2);
    v = h;
    uint32_t b = Expand(v & ((1u << l.bBits) - 1), l.bBits);
    uint32_t g = Expand((v >> l.bBits) & ((1u << l.gBits) - 1), l.gBits);
    uint32_t r = Expand((v >> (l.bBits + l.gBits)) & ((1u << l.rBits) - 1), l.rBits);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  static void Write(uint8_t* p, uint32_t w, const Layout16& l) {
    uint32_t r = ((w >> 16) & 0xFF) >> (8 - l.rBits);
    uint32_t g = ((w >> 8) & 0xFF) >> (8 - l.gBits);
    uint32_t b = (w & 0xFF) >> (8 - l.bBits);
    uint16_t h = static_cast<uint16_t>((r << (l.gBits + l.bBits)) | (g << l.bBits) | b);
    std::memcpy(p, &h, 2);
  }
};

struct Rgb24 {
  static constexpr int kBytes = 3;
  static uint32_t Read(const uint8_t* p, const Layout16&) {
    return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
  static void Write(uint8_t* p, uint32_t w, const Layout16&) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    p[2] = static_cast<uint8_t>(w >> 16);
  }
};

struct Argb32 {
  static constexpr int kBytes = 4;
  static uint32_t Read(const uint8_t* p, const Layout16&) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  static void Write(uint8_t* p, uint32_t w, const Layout16&) { std::memcpy(p, &w, 4); }
};

uint32_t Mix(uint32_t over, uint32_t under, uint32_t opacity) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t a = (over >> shift) & 0xFF, b = (under >> shift) & 0xFF;
    out |= ((a * opacity + b * (255 - opacity) + 127) / 255) << shift;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The row loop: one instance per source and destination codec, chosen once per blit.

struct BlitJob {
  const CPB_PixelBucket* src;
  CPB_PixelBucket* dst;
  const int32_t* srcColumn;  // per destination column of the span: source x
  const int32_t* srcRow;     // per destination row of the span: source y
  int32_t dstLeft, dstTop, spanWidth, spanHeight;
  CPB_PixelFX::ChopProc chop;
  uint32_t opacity;
  Layout16 srcLayout, dstLayout;
};

template <class Src, class Dst>
void BlitRows(const BlitJob& job) {
  const bool plain = !job.chop && job.opacity == 255;
  for (int32_t y = 0; y < job.spanHeight; ++y) {
    const uint8_t* srcLine = job.src->row0 + static_cast<int64_t>(job.srcRow[y]) * job.src->rowStride;
    uint8_t* dstPixel = job.dst->row0 +
                        static_cast<int64_t>(job.dstTop + y) * job.dst->rowStride +
                        static_cast<int64_t>(job.dstLeft) * Dst::kBytes;
    if (plain) {
      for (int32_t x = 0; x < job.spanWidth; ++x, dstPixel += Dst::kBytes) {
        Dst::Write(dstPixel, Src::Read(srcLine + job.srcColumn[x] * Src::kBytes, job.srcLayout),
                   job.dstLayout);
      }
      continue;
    }
    for (int32_t x = 0; x < job.spanWidth; ++x, dstPixel += Dst::kBytes) {
      uint32_t s = Src::Read(srcLine + job.srcColumn[x] * Src::kBytes, job.srcLayout);
      uint32_t d = Dst::Read(dstPixel, job.dstLayout);
      uint32_t out = job.chop ? job.chop(s, d) : s;
      if (job.opacity != 255) out = Mix(out, d, job.opacity);
      Dst::Write(dstPixel, out, job.dstLayout);
    }
  }
}

typedef void (*RowsProc)(const BlitJob&);

template <class Src>
RowsProc PickDst(int32_t depth) {
  switch (depth) {
    case 8: return &BlitRows<Src, Grey8>;
    case 16: return &BlitRows<Src, Rgb16>;
    case 24: return &BlitRows<Src, Rgb24>;
    case 32: return &BlitRows<Src, Argb32>;
    default: return nullptr;
  }
}

RowsProc PickRows(int32_t srcDepth, int32_t dstDepth) {
  switch (srcDepth) {
    case 8: return PickDst<Grey8>(dstDepth);
    case 16: return PickDst<Rgb16>(dstDepth);
    case 24: return PickDst<Rgb24>(dstDepth);
    case 32: return PickDst<Argb32>(dstDepth);
    default: return nullptr;
  }
}

CPB_Rect WholeOf(const CPB_PixelBucket& b) { return CPB_Rect{0, 0, b.width, b.height}; }

CPB_Rect Intersect(const CPB_Rect& a, const CPB_Rect& b) {
  CPB_Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Source coordinate of each destination coordinate in [clipFrom, clipTo) of the destination
// range [dstFrom, dstFrom + dstLen), mapping pixel centres onto [srcFrom, srcFrom + srcLen).
void MapAxis(int32_t dstFrom, int32_t dstLen, int32_t srcFrom, int32_t srcLen, int32_t clipFrom,
             int32_t clipTo, std::vector<int32_t>& out) {
  out.clear();
  for (int32_t d = clipFrom; d < clipTo; ++d) {
    int64_t rel = d - dstFrom;
    out.push_back(srcFrom + static_cast<int32_t>((2 * rel + 1) * srcLen / (2 * int64_t(dstLen))));
  }
}

}  // namespace

CPB_PixelFX::CPB_PixelFX() : mWrap(0), mChopProc(nullptr), mOpacity(255) {}

CPB_PixelFX::~CPB_PixelFX() = default;

int CPB_PixelFX::BucketBlit(CPB_PixelBucket* destination, const CPB_Rect* destinationRect,
                            const CPB_PixelBucket* source, const CPB_Rect* sourceRect,
                            unsigned char resample, unsigned char blend) {
  (void)blend;
  if (!destination || !source || !destination->valid || !source->valid) return 0;
  RowsProc rows = PickRows(source->depth, destination->depth);
  if (!rows) return 0;

  CPB_Rect from = Intersect(sourceRect ? *sourceRect : WholeOf(*source), WholeOf(*source));
  CPB_Rect to = destinationRect ? *destinationRect : WholeOf(*destination);
  if (from.Width() <= 0 || from.Height() <= 0 || to.Width() <= 0 || to.Height() <= 0) return 1;
  if (!resample || (from.Width() == to.Width() && from.Height() == to.Height())) {
    // Unscaled: the common top-left part at one-to-one.
    to.right = to.left + std::min(from.Width(), to.Width());
    to.bottom = to.top + std::min(from.Height(), to.Height());
    from.right = from.left + to.Width();
    from.bottom = from.top + to.Height();
  }
  CPB_Rect span = Intersect(to, WholeOf(*destination));
  if (span.Width() <= 0 || span.Height() <= 0) return 1;

  std::vector<int32_t> columns, lines;
  MapAxis(to.left, to.Width(), from.left, from.Width(), span.left, span.right, columns);
  MapAxis(to.top, to.Height(), from.top, from.Height(), span.top, span.bottom, lines);

  BlitJob job{source,     destination, columns.data(), lines.data(),
              span.left,  span.top,    span.Width(),   span.Height(),
              mChopProc,  mOpacity,    LayoutOf(source->pixelFormat),
              LayoutOf(destination->pixelFormat)};
  rows(job);
  return 1;
}
