// Drawing surface: images, polygons and text placed at world positions. Positions go through the
// current matrix and are rounded; images and text are drawn into the clip image (offsets relative to
// the clip rectangle's top-left corner), so the image operations and the font do the clipping.
#include "rv_base/rv_graphics.h"

#include "rv_base/rv_font.h"
#include "rv_base/rv_raster.h"
#include "rv_base/rv_string.h"

#include <algorithm>
#include <cctype>

namespace {

// The pixel a world point lands on (rounded); false when it is behind the viewer (w' <= 0).
bool PixelOf(const RV_Matrix& pixelFromWorld, float x, float y, int* sx, int* sy)
{
    const RVi_GfxHomo h = RVi_GfxProject(pixelFromWorld, x, y, 0.0f);
    if (!(h.w > 0.0f))
        return false;
    *sx = RVi_GfxRound(h.x / h.w);
    *sy = RVi_GfxRound(h.y / h.w);
    return true;
}

// Word-wrap layout of `text` into lines of at most `width` pixels: calls line(start, end) with the byte
// range of every line and returns the number of lines. A line ends after the last word boundary (an
// ASCII character after white space) that fits, at the end of the text, or, for a word wider than the
// width, before its first character that does not fit; a line always holds at least one character.
template <class Line>
int WrapLines(RV_Font* font, const char* text, int width, Line&& line)
{
    // One space appended, so that the character at the end position can be read.
    RV_String copy(text);
    const int end = copy.Length();
    copy += " ";
    const unsigned char* s = reinterpret_cast<const unsigned char*>(static_cast<const char*>(copy));
    auto widthOf = [&](int from, int to) { return font->StringWidth(copy.Slice(from, to)); };
    auto boundary = [&](int p) {
        if (s[p] >= 0x80)
            return false;
        const int before = RV_String::BackupOneUTF8Character(s, p);
        return s[before] < 0x80 && std::isspace(s[before]) != 0;
    };

    int lines = 0;
    int start = 0;
    while (start < end) {
        int candidate = std::min(RV_String::AdvanceOneUTF8Character(s, start), end);
        int lineEnd = candidate;
        bool seen = false;
        if (widthOf(start, candidate) <= width) {
            for (;;) {
                // The next break after the candidate.
                int p = candidate;
                bool atEnd = false;
                bool fits = true;
                for (;;) {
                    p = RV_String::AdvanceOneUTF8Character(s, p);
                    if (p >= end) {
                        p = end;
                        atEnd = true;
                        fits = widthOf(start, p) <= width;
                        break;
                    }
                    // A boundary that does not fit is no place to end the line.
                    if (widthOf(start, p) > width) {
                        fits = false;
                        break;
                    }
                    if (boundary(p)) {
                        seen = true;
                        break;
                    }
                }
                if (fits) {
                    candidate = p;
                    if (atEnd) {
                        lineEnd = p;
                        break;
                    }
                    continue;
                }
                // Stray continuation bytes could lead the step back before the candidate.
                lineEnd = seen ? candidate : std::max(RV_String::BackupOneUTF8Character(s, p), candidate);
                break;
            }
        }
        line(start, lineEnd, copy);
        ++lines;
        start = lineEnd;
    }
    return lines;
}

}  // namespace

// ---- Blits -------------------------------------------------------------------------------------------------

void RV_Graphics::Blit(const RV_image* image, float x, float y)
{
    int sx, sy;
    if (!image || !Drawable() || !PixelOf(fMatrixStack[fMatrixDepth], x, y, &sx, &sy))
        return;
    RV_ImageOps::Blit(image, &fClipImage, sx - fClipRect.left, sy - fClipRect.top);
}

void RV_Graphics::BlitAlpha(const RV_image* image, float x, float y, bool setAlpha)
{
    int sx, sy;
    if (!image || !Drawable() || !PixelOf(fMatrixStack[fMatrixDepth], x, y, &sx, &sy))
        return;
    RV_ImageOps::BlitAlpha(image, &fClipImage, sx - fClipRect.left, sy - fClipRect.top, setAlpha);
}

void RV_Graphics::BlitAlphaMin(const RV_image* image, float x, float y)
{
    int sx, sy;
    if (!image || !Drawable() || !PixelOf(fMatrixStack[fMatrixDepth], x, y, &sx, &sy))
        return;
    RV_ImageOps::BlitAlphaMin(image, &fClipImage, sx - fClipRect.left, sy - fClipRect.top);
}

void RV_Graphics::BlitAlphaMod(const RV_image* image, float x, float y, int amount, bool setAlpha)
{
    int sx, sy;
    if (!image || !Drawable() || !PixelOf(fMatrixStack[fMatrixDepth], x, y, &sx, &sy))
        return;
    RV_ImageOps::BlitAlphaMod(image, &fClipImage, sx - fClipRect.left, sy - fClipRect.top, amount, setAlpha);
}

// The destination rectangle of a stretching blit as (x, y, width, height) in clip-image pixels.
namespace {

bool StretchTarget(const RV_Matrix& pixelFromWorld, bool axisAligned, const RV_Rect& clip, float x, float y,
                   float w, float h, int* out)
{
    if (axisAligned) {
        RV_Vector2 a(x, y);
        RV_Vector2 b(x + w - 1.0f, y + h - 1.0f);
        pixelFromWorld.Transform(a);
        pixelFromWorld.Transform(b);
        const RV_Rect r(RVi_GfxRound(a.x), RVi_GfxRound(a.y), RVi_GfxRound(b.x), RVi_GfxRound(b.y));
        out[0] = r.left - clip.left;
        out[1] = r.top - clip.top;
        out[2] = r.Width();
        out[3] = r.Height();
        return true;
    }
    int sx, sy;
    if (!PixelOf(pixelFromWorld, x, y, &sx, &sy))
        return false;
    out[0] = sx - clip.left;
    out[1] = sy - clip.top;
    out[2] = RVi_GfxRound(w);
    out[3] = RVi_GfxRound(h);
    return true;
}

}  // namespace

void RV_Graphics::StretchBlit(const RV_image* image, float x, float y, float w, float h, bool smooth)
{
    int d[4];
    if (!image || !Drawable() ||
        !StretchTarget(fMatrixStack[fMatrixDepth], fAxisAligned, fClipRect, x, y, w, h, d))
        return;
    RV_ImageOps::StretchBlit(image, &fClipImage, d[0], d[1], d[2], d[3], smooth);
}

void RV_Graphics::StretchBlitAlpha(const RV_image* image, float x, float y, float w, float h, bool smooth,
                                   bool setAlpha)
{
    int d[4];
    if (!image || !Drawable() ||
        !StretchTarget(fMatrixStack[fMatrixDepth], fAxisAligned, fClipRect, x, y, w, h, d))
        return;
    RV_ImageOps::StretchBlitAlpha(image, &fClipImage, d[0], d[1], d[2], d[3], smooth, setAlpha);
}

// ---- Polygons ------------------------------------------------------------------------------------------------

bool RV_Graphics::DrawPoly(RV_poly* poly)
{
    if (!poly)
        return false;
    if (!fRaster) {
        fRaster.reset(new RV_Raster());
        fRaster->SetDest(&fTarget, nullptr);
    }
    fRaster->SetColor(fColor.r, fColor.g, fColor.b);
    const int count =
        poly->count < 0 ? 0 : (poly->count > RV_poly::kMaxVertices ? RV_poly::kMaxVertices : poly->count);
    for (int i = 0; i < count; ++i) {
        float* v = poly->vertex[i];
        RV_Vector2 view;
        if (!WorldToScreen(RV_Vector2(v[RV_poly::kX], v[RV_poly::kY]), view))
            return false;
        v[RV_poly::kX] = view.x;
        v[RV_poly::kY] = view.y;
    }
    if (!fTarget.pixels)
        return true;  // nothing to draw into
    fRaster->DrawPoly(poly);
    return true;
}

void RV_Graphics::SetTexture(const RV_image* image)
{
    if (!fRaster) {
        fRaster.reset(new RV_Raster());
        fRaster->SetDest(&fTarget, nullptr);
    }
    fRaster->SetTexture(image);
}

// ---- Text -----------------------------------------------------------------------------------------------------

int RV_Graphics::StringWidth(const char* text) const
{
    return fFont && text ? fFont->StringWidth(text) : 0;
}

void RV_Graphics::DrawTextAt(const char* text, int sx, int sy, RV_textAlignment h, RV_textAlignment v)
{
    const int f = fFont->FontHeight();
    if (v == kAlignBottom)
        sy += f - f / 8;
    else if (v == kAlignCenter)
        sy += f / 2 - f / 8;
    // Cull before measuring: the width costs a pass over the text.
    const int lineHeight = fFont->LineToLineHeight();
    if (sy < -lineHeight || sy > fTarget.height + lineHeight)
        return;
    if (h == kAlignLeft)
        sx -= fFont->StringWidth(text);
    else if (h == kAlignCenter)
        sx -= fFont->StringWidth(text) / 2;
    fFont->DrawString(&fClipImage, text, sx - fClipRect.left, sy - fClipRect.top, fColor);
}

void RV_Graphics::DrawString(const char* text, RV_textAlignment h, RV_textAlignment v)
{
    int sx, sy;
    if (!fFont || !text || !Drawable() ||
        !PixelOf(fMatrixStack[fMatrixDepth], fFloatPen.x, fFloatPen.y, &sx, &sy))
        return;
    DrawTextAt(text, sx, sy, h, v);
}

void RV_Graphics::DrawString(const char* text, const RV_Rect& r, RV_textAlignment h, RV_textAlignment v)
{
    if (!fFont || !text || !Drawable())
        return;
    if (h == kAlignWordWrap && fFont->StringWidth(text) > r.Width()) {
        // Wrapped lines from the top-left corner, each drawn from the pen with its top on it.
        float y = static_cast<float>(r.top);
        const float left = static_cast<float>(r.left);
        WrapLines(fFont, text, r.Width(), [&](int start, int end, const RV_String& copy) {
            fFloatPen.Set(left, y);
            const RV_String slice = copy.Slice(start, end);
            DrawString(slice, kAlignRight, kAlignBottom);
            y += static_cast<float>(fFont->LineToLineHeight());
        });
        return;
    }
    float ax = static_cast<float>(r.left);
    if (h == kAlignRight)
        ax = static_cast<float>(r.right);
    else if (h == kAlignCenter)
        ax = static_cast<float>(r.left + r.Width() / 2);
    float ay = static_cast<float>(r.top);
    if (v == kAlignBottom)
        ay = static_cast<float>(r.bottom);
    else if (v == kAlignCenter)
        ay = static_cast<float>(r.top + r.Height() / 2);
    int sx, sy;
    if (!PixelOf(fMatrixStack[fMatrixDepth], ax, ay, &sx, &sy))
        return;
    // Text at the top of the rectangle hangs below its anchor, text at the right ends on it.
    DrawTextAt(text, sx, sy,
               h == kAlignRight    ? kAlignLeft
               : h == kAlignCenter ? kAlignCenter
                                   : kAlignRight,
               v == kAlignTop      ? kAlignBottom
               : v == kAlignCenter ? kAlignCenter
                                   : kAlignTop);
}

int RV_Graphics::StringHeightWithWordWrap(const char* text, int width)
{
    return StringHeightWithWordWrap(fFont, text, width);
}

int RV_Graphics::StringHeightWithWordWrap(RV_Font* font, const char* text, int width)
{
    if (!font || !text)
        return 0;
    const int lineHeight = font->LineToLineHeight();
    if (font->StringWidth(text) <= width)
        return lineHeight;
    return WrapLines(font, text, width, [](int, int, const RV_String&) {}) * lineHeight;
}

// ---- Selection rectangle ---------------------------------------------------------------------------------------

void RV_Graphics::SelectionRect(RV_Rect r, bool invert)
{
    if (!Drawable())
        return;
    if (invert) {
        RV_image inside;
        if (FillImage(&inside, r) == RV_OK)
            RV_ImageOps::Invert(&inside);
    }
    _SelectionHLine(r.left, r.right, r.top);
    _SelectionHLine(r.left, r.right, r.bottom);
    _SelectionVLine(r.top, r.bottom, r.left);
    _SelectionVLine(r.top, r.bottom, r.right);
}
