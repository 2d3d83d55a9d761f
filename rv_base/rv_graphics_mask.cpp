// Drawing surface: the mask stack (one bit per level in a byte per target pixel), the draw mode and
// the span writers for selection stipple, masked painting and mask writing.
#include "rv_base/rv_graphics.h"

#include "rv_base/rv_palette.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// With no mask pushed only paint (1) and selection (2) remain; nothing at all means paint.
inline uint32_t UnmaskedMode(uint32_t mode)
{
    // Bits above the low two are dropped, including the 8 that _EndShapeMask reads: mode 8 ends up
    // as 1, mode 10 as 2.
    mode &= 3;
    return mode == 0 ? 1 : mode;
}

}  // namespace

void RV_Graphics::SetDrawMode(unsigned int mode)
{
    fDrawMode = fMaskDepth > 0 ? mode : UnmaskedMode(mode);
}

void RV_Graphics::PushMask(bool initiallySet)
{
    // A refused push leaves depth, bits and buffer as they were and reports nothing to the caller.
    if (fMaskDepth >= kMaxMaskDepth || !fTarget.pixels || fTarget.width <= 0 || fTarget.height <= 0)
        return;
    const size_t size = static_cast<size_t>(fTarget.width) * static_cast<size_t>(fTarget.height);
    // Allocated on the first push only; PopMask keeps the buffer, so later pushes reuse it with
    // its old contents.
    if (!fMask) {
        fMask.reset(new (std::nothrow) uint8_t[size]);
        if (!fMask)
            return;  // no level without a buffer
    }
    ++fMaskDepth;
    // At depth 3 the bit is 0x04, its complement 0xFB and the levels value 0x07.
    fMaskBit = static_cast<uint8_t>(1u << (fMaskDepth - 1));
    fMaskBitComplement = static_cast<uint8_t>(~fMaskBit);
    fMaskLevels = static_cast<uint8_t>((1u << fMaskDepth) - 1);
    uint8_t* mask = fMask.get();
    if (fMaskDepth == 1) {
        // The first level overwrites whole bytes, since the buffer is either uninitialised or
        // stale. Filling with 0xFF also sets the bits of deeper levels, which does no harm because
        // each deeper push sets or clears its own bit in every pixel.
        std::memset(mask, initiallySet ? 0xFF : 0, size);
    } else if (initiallySet) {
        const uint8_t bit = fMaskBit;
        for (size_t i = 0; i < size; ++i)
            mask[i] |= bit;
    } else {
        const uint8_t keep = fMaskBitComplement;
        for (size_t i = 0; i < size; ++i)
            mask[i] &= keep;
    }
}

void RV_Graphics::PopMask()
{
    if (fMaskDepth == 0)
        return;
    --fMaskDepth;
    if (fMaskDepth == 0) {
        // Mask-only mode bits must not outlive the last level. Returning here also avoids a shift
        // by depth minus one at depth zero.
        fDrawMode = UnmaskedMode(fDrawMode);
        return;
    }
    // Only the bookkeeping steps back to the enclosing level; the popped level's bits stay in the
    // buffer until a later push overwrites them.
    fMaskBit = static_cast<uint8_t>(1u << (fMaskDepth - 1));
    fMaskBitComplement = static_cast<uint8_t>(~fMaskBit);
    fMaskLevels = static_cast<uint8_t>((1u << fMaskDepth) - 1);
}

void RV_Graphics::ClearMask()
{
    if (fMaskDepth == 0 || !fMask)
        return;
    const size_t size = static_cast<size_t>(fTarget.width) * static_cast<size_t>(fTarget.height);
    uint8_t* mask = fMask.get();
    if (fMaskDepth == 1) {
        std::memset(mask, 0, size);
        return;
    }
    // Enclosing levels share these bytes, so only the current level's bit may be cleared.
    const uint8_t keep = fMaskBitComplement;
    for (size_t i = 0; i < size; ++i)
        mask[i] &= keep;
}

// ---- Span writers -----------------------------------------------------------------------------------

void RV_Graphics::_EndShapeMask()
{
    if (!NarrowShapeRows() || !Drawable() || !fMask)
        return;
    SortShapeRows();
    uint8_t* const mask = fMask.get();
    const ptrdiff_t width = fTarget.width;
    // Bit 8 picks whether the shape sets or clears the current level. Pixels outside the spans
    // keep their value.
    if (fDrawMode & 8) {
        const uint8_t bit = fMaskBit;
        WalkSpans<false, true>([&](int32_t y, int32_t x0, int32_t x1) {
            uint8_t* row = mask + width * y;
            for (int32_t x = x0; x < x1; ++x)
                row[x] |= bit;
        });
    } else {
        const uint8_t keep = fMaskBitComplement;
        WalkSpans<false, true>([&](int32_t y, int32_t x0, int32_t x1) {
            uint8_t* row = mask + width * y;
            for (int32_t x = x0; x < x1; ++x)
                row[x] &= keep;
        });
    }
}

void RV_Graphics::_EndShapeMasked()
{
    if (!NarrowShapeRows() || !Drawable() || !fMask)
        return;
    SortShapeRows();
    PaintShapeSpans<true>();
}

void RV_Graphics::_EndShapeSelected()
{
    if (!NarrowShapeRows() || !Drawable())
        return;
    if (HasOddRow())
        return;  // an open outline shows no stipple
    SortShapeRows();
    const uint32_t value = PixelValue();
    uint8_t* const pixels = fTarget.pixels;
    const ptrdiff_t stride = fTarget.rowBytes;
    RVi_GfxDispatch(
        fTarget.depth, [&](auto px) __attribute__((flatten)) {
            using Word = typename decltype(px)::Word;
            const Word v = static_cast<Word>(value);
            WalkSpans<false, false>([&](int32_t y, int32_t x0, int32_t x1) {
                // The stride counts bytes, so it is applied before the cast to Word. For x0 = 5,
                // row 2 starts at column 6 and row 3 at column 5, so the stipples of adjacent
                // shapes line up.
                Word* row = reinterpret_cast<Word*>(pixels + stride * y);
                // Columns of the row's parity: a checkerboard aligned to the target.
                for (int32_t x = x0 + ((x0 ^ y) & 1); x < x1; x += 2)
                    row[x] = v;
            });
        });
}
