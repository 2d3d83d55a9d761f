/*
 * Measures and draws text with two kinds of font: tables over one strip of coverage bytes, indexed
 * by Latin-1 code, and FreeType faces. A string is decoded, a pen moves along it glyph by glyph,
 * and BlitGlyph clips each glyph and picks the pixel writer for the image's depth. A face has a
 * single glyph slot that the next load overwrites, so FreeType work runs under fLock and a glyph
 * is drawn before the next is loaded. RasterizeFreeType turns a face into a strip font, and
 * DumpBitmapFont writes such a font out as source text.
 */
#include "rv_base/rv_font.h"

#include "rv_base/ConvertUTF.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_palette.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// GetFreeTypeFontFile returns null as long as this is null, so the library must be set up before a
// face is opened.
FT_Library gFTLibrary = nullptr;

namespace {

constexpr int kTabSpaces = 4;       // a tab advances four spaces in a bitmap font
constexpr int kDefaultPixels = 12;  // size of a newly opened face, and the height of a face
                                    // that is not scalable

// ---- UTF-8 decoding ------------------------------------------------------------------------------

// The code points of a text, decoded strictly. Short texts stay in the local array.
class CodePoints {
public:
    // False when the text is not well-formed UTF-8 (also when it ends inside a character).
    bool Decode(const char* text)
    {
        // fData points either into this object or into its own heap block, so a copied CodePoints
        // would still refer to the original.
        const size_t bytes = std::strlen(text);
        fData = fLocal;
        if (bytes > kLocal) {
            fHeap.resize(bytes);  // never more code points than bytes
            fData = fHeap.data();
        }
        const UTF8* source = reinterpret_cast<const UTF8*>(text);
        UTF32* target = fData;
        // An empty text succeeds with no code points. After a failure fCount covers what was
        // decoded before the bad byte, and the callers here discard it.
        const ConversionResult result = ConvertUTF8toUTF32(
            &source, source + bytes, &target, fData + std::max<size_t>(bytes, 1), strictConversion);
        fCount = static_cast<size_t>(target - fData);
        return result == conversionOK;
    }
    const UTF32* begin() const { return fData; }
    const UTF32* end() const { return fData + fCount; }

private:
    static constexpr size_t kLocal = 256;
    UTF32 fLocal[kLocal];
    std::vector<UTF32> fHeap;
    UTF32* fData = fLocal;
    size_t fCount = 0;
};

// Calls glyph(c) for each Latin-1 glyph of a bitmap font's text: well-formed UTF-8 is decoded and
// code points past U+00FF show as '?'; any other text is taken byte by byte as Latin-1.
template <typename Glyph>
void ForEachLatin1Glyph(const char* text, Glyph&& glyph)
{
    // Decoding finishes before the first glyph call, so a text is never shown half decoded. The
    // bytes C3 A9 give one glyph, E9; a lone E9 is not well-formed UTF-8, so the whole text falls
    // back to bytes and gives E9 too.
    CodePoints codes;
    if (codes.Decode(text)) {
        for (const UTF32 code : codes)
            glyph(static_cast<unsigned char>(code < 256 ? code : '?'));
        return;
    }
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        glyph(*p);
}

// Holds a font's lock for one scope; Held() is false when the lock could not be had.
class ScopedLock {
public:
    explicit ScopedLock(RV_Locker& lock) : fLock(lock), fHeld(lock.Lock(-1)) {}
    ~ScopedLock()
    {
        if (fHeld)
            fLock.Unlock();
    }
    // Not copyable: a second destructor would unlock the same lock again.
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    bool Held() const { return fHeld; }

private:
    RV_Locker& fLock;
    bool fHeld;
};

// ---- Glyph blending ------------------------------------------------------------------------------

// Per-format pixel writers. Full() stores the text colour (coverage 255); Mix() blends coverage g
// (1..254): each channel becomes M[g][colour] + M[255 - g][destination], M = gAlphaMask.
struct Pixel32 {
    static constexpr int kBytes = 4;
    const rgb_color c;
    void Full(uint8_t* p) const
    {
        p[0] = 255;
        p[1] = c.r;
        p[2] = c.g;
        p[3] = c.b;
    }
    void Mix(uint8_t* p, uint32_t g) const
    {
        // The two table rows weigh text colour and destination by g and 255 - g. Each sum is cut
        // to a byte, so the tables must keep M[g][x] + M[255 - g][y] within 255. Bytes are alpha,
        // red, green, blue in memory order.
        const uint8_t* mc = RV_ImageOps::gAlphaMask[g];
        const uint8_t* md = RV_ImageOps::gAlphaMask[255 - g];
        p[1] = static_cast<uint8_t>(mc[c.r] + md[p[1]]);
        p[2] = static_cast<uint8_t>(mc[c.g] + md[p[2]]);
        p[3] = static_cast<uint8_t>(mc[c.b] + md[p[3]]);
        p[0] = static_cast<uint8_t>(g);  // the coverage, whatever the alpha was
    }
};

// 16-bit words, red top and blue low: 1-5-5-5 (GreenBits 5) or 5-6-5 (GreenBits 6). Each channel is
// widened to 8 bits (<< 3, green << 8 - GreenBits) to mix and packed back from its top bits.
template <int GreenBits>
struct PixelPacked16 {
    static constexpr int kBytes = 2;
    // Red starts at bit 10 in 1-5-5-5 and at bit 11 in 5-6-5.
    static constexpr int kRedShift = 5 + GreenBits;
    static constexpr uint32_t kGreenMask = (1u << GreenBits) - 1;
    const rgb_color c;
    void Full(uint8_t* p) const
    {
        const uint16_t v = GreenBits == 5 ? RV_ColorOps::PackColor15(c) : RV_ColorOps::PackColor16(c);
        // Copied with memcpy because p is a byte pointer into the image and may not be used as a
        // uint16_t pointer.
        std::memcpy(p, &v, 2);
    }
    void Mix(uint8_t* p, uint32_t g) const
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        const uint8_t* mc = RV_ImageOps::gAlphaMask[g];
        const uint8_t* md = RV_ImageOps::gAlphaMask[255 - g];
        // Widening fills the low bits with zeros: a full 5-bit channel, 31, mixes as 248, and a
        // full 6-bit green, 63, as 252. The sums must stay within 255 here as well, or a channel
        // would spill into its neighbour when packed.
        const uint32_t r = mc[c.r] + md[((v >> kRedShift) & 31) << 3];
        const uint32_t gr = mc[c.g] + md[((v >> 5) & kGreenMask) << (8 - GreenBits)];
        const uint32_t b = mc[c.b] + md[(v & 31) << 3];
        v = static_cast<uint16_t>(((r >> 3) << kRedShift) | ((gr >> (8 - GreenBits)) << 5) | (b >> 3));
        std::memcpy(p, &v, 2);
    }
};
using Pixel15 = PixelPacked16<5>;
using Pixel16 = PixelPacked16<6>;

// System-palette indexes: full coverage writes index 255; a mix blends the present entry's colour
// and looks the result up in the palette's inverse table.
struct Pixel8 {
    static constexpr int kBytes = 1;
    const rgb_color c;
    const uint32_t* entries;  // borrows the system palette's 256 pixel words (alpha low byte)
    const uint8_t* lookup;    // borrows its 32 × 32 × 32 inverse table
    void Full(uint8_t* p) const { *p = 255; }
    void Mix(uint8_t* p, uint32_t g) const
    {
        // The word holds red in bits 8-15, green in 16-23 and blue in 24-31. The result keeps the
        // top five bits of each channel as the table index: red 255 with no green or blue gives 31
        // << 10 = 31744, and the highest index is 32767.
        const uint32_t e = entries[*p];
        const uint8_t* mc = RV_ImageOps::gAlphaMask[g];
        const uint8_t* md = RV_ImageOps::gAlphaMask[255 - g];
        const uint32_t r = mc[c.r] + md[(e >> 8) & 255];
        const uint32_t gr = mc[c.g] + md[(e >> 16) & 255];
        const uint32_t b = mc[c.b] + md[e >> 24];
        *p = lookup[((r >> 3) << 10) | ((gr >> 3) << 5) | (b >> 3)];
    }
};

// The part of a glyph that lands in the image: glyph columns col0..cols-1 and rows row0..rows-1,
// the first of them at image pixel (dx, dy).
struct GlyphClip {
    // cols and rows are end positions, not counts. A glyph 10 wide at x = -3 gives col0 = 3, cols
    // = 10 and dx = 0, so seven columns are drawn from the image's left edge.
    int32_t col0, cols, row0, rows, dx, dy;
};

// Draws one byte of coverage per glyph pixel. The pixel format is a template parameter, so the
// depth is chosen once per glyph and not in the inner loop. Clipping has been done by BlitGlyph;
// no bounds are tested here.
template <class Pixel>
void BlendCoverage(const RV_image* glyph, const RV_image* image, const GlyphClip& k, const Pixel& pixel)
{
    // rowBytes may be negative for a FreeType glyph. The signed ptrdiff_t product and the plain
    // additions below then walk backwards through the buffer correctly.
    const uint8_t* src = glyph->pixels + static_cast<ptrdiff_t>(k.row0) * glyph->rowBytes;
    uint8_t* dst = image->pixels + static_cast<ptrdiff_t>(k.dy) * image->rowBytes +
                   static_cast<ptrdiff_t>(k.dx) * Pixel::kBytes;
    const int32_t n = k.cols - k.col0;
    for (int32_t row = k.row0; row < k.rows; ++row) {
        const uint8_t* s = src + k.col0;
        uint8_t* d = dst;
        for (int32_t i = 0; i < n; ++i, d += Pixel::kBytes) {
            // Zero coverage leaves the destination untouched, its alpha byte included.
            const uint32_t g = s[i];
            if (g == 255)
                pixel.Full(d);
            else if (g != 0)
                pixel.Mix(d, g);
        }
        src += glyph->rowBytes;
        dst += image->rowBytes;
    }
}

// One bit per glyph pixel, most significant bit first; set bits write the opaque colour.
void BlendMono32(const RV_image* glyph, const RV_image* image, const GlyphClip& k, const rgb_color& color)
{
    const Pixel32 pixel{color};
    const uint8_t* src = glyph->pixels + static_cast<ptrdiff_t>(k.row0) * glyph->rowBytes;
    uint8_t* dst =
        image->pixels + static_cast<ptrdiff_t>(k.dy) * image->rowBytes + static_cast<ptrdiff_t>(k.dx) * 4;
    for (int32_t row = k.row0; row < k.rows; ++row) {
        uint8_t* d = dst;
        for (int32_t col = k.col0; col < k.cols; ++col, d += 4) {
            // Column 10 is in byte 1 under the mask 0x80 >> 2 = 0x20. Columns count from the
            // glyph's own left edge, so a clipped glyph may start in the middle of a byte.
            if (src[col >> 3] & (0x80u >> (col & 7)))
                pixel.Full(d);
        }
        src += glyph->rowBytes;
        dst += image->rowBytes;
    }
}

// The descriptor of a rendered FreeType bitmap, rows top to bottom.
RV_image FreeTypeGlyphImage(const FT_Bitmap& bitmap)
{
    // Borrows the slot's buffer, so the result is good only until the next glyph is loaded into
    // the face. The depth reads 8 for a 1-bit bitmap too; callers pass the real kind to BlitGlyph
    // as mono.
    RV_image glyph;
    glyph.width = static_cast<int32_t>(bitmap.width);
    glyph.height = static_cast<int32_t>(bitmap.rows);
    glyph.depth = 8;
    glyph.pixelBytes = 1;
    glyph.rowBytes = bitmap.pitch;
    glyph.pixels = bitmap.buffer;
    // With 4 rows and a pitch of -8 the top row starts at byte 24, and each step of rowBytes goes
    // back 8. The unsigned rows - 1 needs at least one row, which DrawableBitmap checks
    // beforehand.
    if (bitmap.pitch < 0)  // an upward flow: the buffer starts with the bottom row
        glyph.pixels = bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1) * -bitmap.pitch;
    return glyph;
}

// Whether the slot holds a bitmap BlitGlyph can draw (8-bit coverage or 1-bit).
bool DrawableBitmap(const FT_Bitmap& bitmap)
{
    // A space renders to an empty bitmap and fails this test; callers then skip the drawing but
    // still advance the pen.
    return bitmap.rows > 0 && bitmap.width > 0 && bitmap.buffer &&
           (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO);
}

}  // namespace

// ---- Construction --------------------------------------------------------------------------------

RV_Font::RV_Font()
    : fKind(kNone),
      fOwnsTables(false),
      fFontWidth(0),
      fFontHeight(0),
      fFontBaseHeight(0),
      fCharOffset(nullptr),
      fCharWidth(nullptr),
      fCharAdvance(nullptr),
      fCharDelta(nullptr),
      fFontBmp(nullptr),
      fFace(nullptr)
{
    // The pixel writers read gAlphaMask, so the tables are prepared before a font can draw.
    RV_ImageOps::InitAlphaTables();
}

RV_Font::~RV_Font()
{
    // No lock is taken, so no other thread may still use the font. A font with a face must be
    // deleted before the FreeType library is shut down, because that frees its faces too.
    FreeTables();
    if (fFace)
        FT_Done_Face(fFace);
}

void RV_Font::FreeTables()
{
    // Embedded fonts point at compiled-in tables that must not be freed. delete[] accepts null, so
    // a font that is only partly built can be released as well.
    if (fOwnsTables) {
        delete[] fCharOffset;
        delete[] fCharWidth;
        delete[] fCharAdvance;
        delete[] fCharDelta;
        delete[] fFontBmp;
    }
    fCharOffset = fCharWidth = fCharAdvance = fCharDelta = nullptr;
    fFontBmp = nullptr;
    fOwnsTables = false;
}

RV_Font* RV_Font::GetBitmapFontEmbedded(int number)
{
    // Numbers outside 1 … 5 select table set 0. The tables are borrowed, not copied, so
    // fOwnsTables stays false; the caller owns the returned font object.
    const CompiledTables& t = Compiled(number >= 1 && number <= 5 ? number : 0);
    RV_Font* font = new RV_Font;
    font->fKind = kBitmap;
    font->fFontWidth = *t.fontWidth;
    font->fFontHeight = *t.fontHeight;
    font->fFontBaseHeight = *t.fontBaseHeight;
    font->fCharOffset = t.charOffset;
    font->fCharWidth = t.charWidth;
    font->fCharAdvance = t.charAdvance;
    font->fCharDelta = t.charDelta;
    font->fFontBmp = t.fontBmp;
    return font;
}

RV_Font* RV_Font::GetFreeTypeFontFile(const char* path, int faceIndex)
{
    // A negative index only asks FreeType how many faces the file has; it opens no usable face.
    if (!gFTLibrary || !path || faceIndex < 0)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(gFTLibrary, path, faceIndex, &face) != 0)
        return nullptr;

    // FreeType selects a Unicode charmap itself when the face has one it can use. Otherwise the
    // last map marked Unicode is taken, or the first map if none is, so that character lookups
    // have a map to work with.
    if (!face->charmap && face->num_charmaps > 0) {
        FT_CharMap chosen = face->charmaps[0];
        for (FT_Int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding == FT_ENCODING_UNICODE)
                chosen = face->charmaps[i];
        }
        FT_Set_Charmap(face, chosen);
    }

    RV_Font* font = new RV_Font;
    // Kind and face are set before SetPixelSize, which does nothing for any other kind. A scalable
    // face needs a size before its glyphs can be loaded.
    font->fKind = kFreeType;
    font->fFace = face;
    font->SetPixelSize(kDefaultPixels);
    return font;
}

// ---- Size and metrics ----------------------------------------------------------------------------

void RV_Font::SetPixelSize(int pixels)
{
    if (fKind != kFreeType)
        return;
    ScopedLock lock(fLock);
    // Width 0 tells FreeType to use the height for both directions.
    if (lock.Held())
        FT_Set_Pixel_Sizes(fFace, 0, static_cast<FT_UInt>(pixels));
}

void RV_Font::SetPointSize(int points, int dpi)
{
    if (fKind != kFreeType)
        return;
    ScopedLock lock(fLock);
    // The size is in 1/64 point: 12 points are passed as 768, which at 96 dpi gives 16 pixels per
    // em.
    if (lock.Held())
        FT_Set_Char_Size(fFace, 0, static_cast<FT_F26Dot6>(points) * 64, static_cast<FT_UInt>(dpi),
                         static_cast<FT_UInt>(dpi));
}

// Scaled face metrics are 26.6 pixels; >> 6 keeps whole pixels.
int RV_Font::VerticalMetric(int bitmapValue, FT_Short FT_FaceRec::*field)
{
    // Bitmap fonts answer from their table value without the lock. Otherwise field picks the face
    // metric to scale, so line height and ascender share one path.
    if (fKind == kBitmap)
        return bitmapValue;
    if (fKind != kFreeType)
        return 1;
    ScopedLock lock(fLock);
    if (!lock.Held())
        return 1;
    if (!FT_IS_SCALABLE(fFace) || !fFace->size)
        return kDefaultPixels;
    // A height of 2400 units in a face with 2048 units per em at 16 pixels scales to 1200, that is
    // 18.75 pixels, and the shift returns 18.
    return static_cast<int>(FT_MulFix(fFace->*field, fFace->size->metrics.y_scale) >> 6);
}

int RV_Font::LineToLineHeight()
{
    return VerticalMetric(fFontHeight, &FT_FaceRec::height);
}

int RV_Font::FontHeight()
{
    // This is the ascent, the distance from the top of a line to the baseline, and not the full
    // line height.
    return VerticalMetric(fFontBaseHeight, &FT_FaceRec::ascender);
}

// ---- Measuring -----------------------------------------------------------------------------------

int RV_Font::BitmapStringWidth(const char* text) const
{
    // With a space advance of 6 a tab adds 24. It is a fixed step and does not align to columns.
    const int32_t tab = kTabSpaces * fCharAdvance[' '];
    int width = 0;
    ForEachLatin1Glyph(text, [&](unsigned char c) { width += c == '\t' ? tab : fCharAdvance[c]; });
    return width;
}

int RV_Font::StringWidth(const char* text)
{
    if (fKind == kBitmap)
        return text ? BitmapStringWidth(text) : 0;
    if (fKind != kFreeType)
        return 1;
    ScopedLock lock(fLock);
    if (!lock.Held())
        return 1;
    CodePoints codes;
    // Unlike a bitmap font, a face has no Latin-1 fallback: text that is not well-formed UTF-8
    // measures 0, and DrawString draws nothing for it.
    if (!text || !codes.Decode(text))
        return 0;

    const bool kerning = FT_HAS_KERNING(fFace);
    FT_UInt previous = 0;
    bool havePrevious = false;
    int width = 0;
    for (const UTF32 code : codes) {
        const FT_UInt index = FT_Get_Char_Index(fFace, code);
        // Kerning needs a glyph loaded before this one; index 0 is the missing-glyph shape and
        // gets none. The delta is in 1/64 pixel, so -128 moves the pen back by 2.
        if (havePrevious && kerning && index != 0) {
            FT_Vector delta;
            if (FT_Get_Kerning(fFace, previous, index, FT_KERNING_DEFAULT, &delta) == 0)
                width += static_cast<int>(delta.x >> 6);
        }
        if (FT_Load_Glyph(fFace, index, FT_LOAD_DEFAULT) == 0) {
            width += static_cast<int>(fFace->glyph->advance.x >> 6);
            // previous is updated only after a successful load, so a glyph that fails is passed
            // over and the next one is kerned against the last that loaded.
            previous = index;
            havePrevious = true;
        }
    }
    return width;
}

// ---- Drawing -------------------------------------------------------------------------------------

void RV_Font::DrawBitmapString(const RV_image* image, const char* text, int x, int y,
                               const rgb_color& color) const
{
    // y is the baseline: with y = 20 and a base height of 11 the strip's top row lands on image
    // row 9.
    const int top = y - fFontBaseHeight;
    if (top + fFontHeight < 0 || x >= image->width || top >= image->height)
        return;
    const int32_t tab = kTabSpaces * fCharAdvance[' '];
    RV_image glyph;
    glyph.height = fFontHeight;
    glyph.depth = 8;
    glyph.pixelBytes = 1;
    // All glyphs lie side by side in one strip, so a row step is the full strip width while width
    // and pixels select a single glyph's columns.
    glyph.rowBytes = fFontWidth;
    int pen = x;
    ForEachLatin1Glyph(text, [&](unsigned char c) {
        if (c == '\t') {
            pen += tab;
            return;
        }
        glyph.pixels = fFontBmp + fCharOffset[c];
        glyph.width = fCharWidth[c];
        // fCharDelta shifts only where the glyph is drawn; the pen moves by the advance alone.
        BlitGlyph(&glyph, image, pen + fCharDelta[c], top, color, false);
        pen += fCharAdvance[c];
    });
}

void RV_Font::DrawString(const RV_image* image, const char* text, int x, int y, const rgb_color& color)
{
    if (!image || !image->pixels || !text)
        return;
    if (fKind == kBitmap) {
        DrawBitmapString(image, text, x, y, color);
        return;
    }
    if (fKind != kFreeType)
        return;
    ScopedLock lock(fLock);
    if (!lock.Held())
        return;
    CodePoints codes;
    if (!codes.Decode(text))
        return;

    const bool kerning = FT_HAS_KERNING(fFace);
    // The slot pointer stays the same for the face while FT_Load_Glyph replaces what it holds, so
    // it is fetched once and read again after each load.
    const FT_GlyphSlot slot = fFace->glyph;
    FT_UInt previous = 0;
    bool havePrevious = false;
    int pen = x;
    for (const UTF32 code : codes) {
        const FT_UInt index = FT_Get_Char_Index(fFace, code);
        if (havePrevious && kerning && index != 0) {
            FT_Vector delta;
            if (FT_Get_Kerning(fFace, previous, index, FT_KERNING_DEFAULT, &delta) == 0)
                pen += static_cast<int>(delta.x >> 6);
        }
        if (FT_Load_Glyph(fFace, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            continue;
        if (DrawableBitmap(slot->bitmap)) {
            // bitmap_top counts upwards from the baseline, hence the subtraction: baseline 20 and
            // top 9 put the first row at 11.
            const RV_image glyph = FreeTypeGlyphImage(slot->bitmap);
            BlitGlyph(&glyph, image, pen + slot->bitmap_left, y - slot->bitmap_top, color,
                      slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO);
        }
        // Outside the drawing test, so that spaces and other glyphs without a usable bitmap still
        // move the pen.
        pen += static_cast<int>(slot->advance.x >> 6);
        previous = index;
        havePrevious = true;
    }
}

void RV_Font::BlitGlyph(const RV_image* glyph, const RV_image* image, int x, int y, const rgb_color& color,
                        bool mono)
{
    if (!glyph || !image || !glyph->pixels || !image->pixels)
        return;
    // x and y are the glyph's top left corner and may be negative.
    if (x >= image->width || y >= image->height)
        return;
    GlyphClip k;
    k.col0 = x < 0 ? -x : 0;
    k.row0 = y < 0 ? -y : 0;
    k.cols = std::min(glyph->width, image->width - x);
    k.rows = std::min(glyph->height, image->height - y);
    // Catches glyphs wholly left of or above the image: at x = -12 a glyph 10 wide has col0 = 12
    // and cols = 10.
    if (k.col0 >= k.cols || k.row0 >= k.rows)
        return;
    k.dx = x + k.col0;
    k.dy = y + k.row0;

    // One-bit glyphs are drawn into 32-bit images only; at other depths nothing is drawn.
    if (mono) {
        if (image->depth == 32)
            BlendMono32(glyph, image, k, color);
        return;
    }
    switch (image->depth) {
        case 32:
            BlendCoverage(glyph, image, k, Pixel32{color});
            break;
        case 16:
            BlendCoverage(glyph, image, k, Pixel16{color});
            break;
        case 15:
            BlendCoverage(glyph, image, k, Pixel15{color});
            break;
        case 8: {
            // Looked up for each glyph, so the blend uses the tables the palette has now. Without
            // entries or inverse table nothing is drawn.
            const RV_palette* palette = RV_Palette::SystemPalette()->Palette();
            if (palette->entries && palette->lookup)
                BlendCoverage(glyph, image, k, Pixel8{color, palette->entries, palette->lookup});
            break;
        }
        default:
            break;
    }
}

// ---- Names and developer operations --------------------------------------------------------------

RV_String RV_Font::Name()
{
    if (fKind == kBitmap)
        return RV_String("Bitmap Font");
    if (fKind != kFreeType)
        return RV_String("<Unknown Font>");
    ScopedLock lock(fLock);
    RV_String name(fFace->family_name);
    name += " ";
    name += fFace->style_name;
    return name;
}

// Builds a strip font from the first 256 code points at the face's current size. The first pass
// collects metrics, since the strip's width must be known before the second pass draws. The caller
// owns the result; null means a wrong kind, no lock, no height or no memory.
RV_Font* RV_Font::RasterizeFreeType()
{
    if (fKind != kFreeType)
        return nullptr;
    ScopedLock lock(fLock);
    if (!lock.Held())
        return nullptr;

    RV_Font* font = new RV_Font;
    font->fKind = kBitmap;
    // Set before the allocations, so deleting the font on a later failure frees the tables made so
    // far.
    font->fOwnsTables = true;
    font->fCharOffset = new int32_t[256];
    font->fCharWidth = new int32_t[256];
    font->fCharAdvance = new int32_t[256];
    font->fCharDelta = new int32_t[256];

    // Metrics: the strip holds every glyph's rendered columns (at least one) side by side.
    const FT_GlyphSlot slot = fFace->glyph;
    int32_t sum = 0;
    for (int c = 0; c < 256; ++c) {
        // Each offset is the sum of the widths before it: widths 1, 1 and 7 give offsets 0, 1 and
        // 2, and the next glyph starts at 9.
        font->fCharOffset[c] = sum;
        const FT_UInt index = FT_Get_Char_Index(fFace, static_cast<FT_ULong>(c));
        if (FT_Load_Glyph(fFace, index, FT_LOAD_RENDER) == 0) {
            font->fCharAdvance[c] = static_cast<int32_t>(slot->advance.x >> 6);
            font->fCharWidth[c] = std::max<int32_t>(1, static_cast<int32_t>(slot->bitmap.width));
            font->fCharDelta[c] = slot->bitmap_left;
        } else {
            font->fCharAdvance[c] = 0;  // as when drawn: a glyph that fails to load moves nothing
            font->fCharWidth[c] = 8;
            font->fCharDelta[c] = 0;
        }
        sum += font->fCharWidth[c];
    }
    font->fFontWidth = sum;
    // Both calls take fLock again while it is held here, so the lock must let its owner lock it
    // more than once.
    font->fFontHeight = LineToLineHeight();
    font->fFontBaseHeight = FontHeight();

    // Glyphs drawn black on white; coverage is 255 minus the red byte.
    RV_BaseImage strip;
    if (font->fFontHeight <= 0 || strip.Initialize(font->fFontWidth, font->fFontHeight, 32) != 0) {
        delete font;
        return nullptr;
    }
    // Every byte becomes 255, so pixels that no glyph touches come out as coverage 0 below.
    for (int row = 0; row < font->fFontHeight; ++row)
        std::memset(strip.RowPtr(row), 255, static_cast<size_t>(font->fFontWidth) * 4);
    for (int c = 0; c < 256; ++c) {
        if (c == ' ')
            continue;
        const FT_UInt index = FT_Get_Char_Index(fFace, static_cast<FT_ULong>(c));
        // The load flags must equal those of the first pass. Other flags could render a wider
        // bitmap, which would run into the next glyph's columns.
        if (FT_Load_Glyph(fFace, index, FT_LOAD_RENDER) != 0 || !DrawableBitmap(slot->bitmap))
            continue;
        const RV_image glyph = FreeTypeGlyphImage(slot->bitmap);
        // The glyph starts exactly at its offset; its left bearing is kept in fCharDelta and added
        // when text is drawn. Rows that reach beyond the strip's height are clipped by BlitGlyph.
        BlitGlyph(&glyph, strip.Image(), font->fCharOffset[c], font->fFontBaseHeight - slot->bitmap_top,
                  RV_ColorOps::Black, slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO);
    }

    const size_t count = static_cast<size_t>(font->fFontWidth) * font->fFontHeight;
    font->fFontBmp = new (std::nothrow) uint8_t[count];
    if (!font->fFontBmp) {
        delete font;
        return nullptr;
    }
    uint8_t* out = font->fFontBmp;
    for (int row = 0; row < font->fFontHeight; ++row) {
        const uint8_t* p = strip.RowPtr(row);
        // p[1] is the red byte of the 32-bit layout. A fully covered pixel is black, red 0, and
        // gives 255; an untouched one gives 0. Rows follow each other without padding, which is
        // why fFontWidth serves as the row step.
        for (int col = 0; col < font->fFontWidth; ++col, p += 4)
            *out++ = static_cast<uint8_t>(255 - p[1]);
    }
    return font;
}

namespace {

// One table: the opening line, then values as "%ld, ", 64 to a tab-indented line, then "\n};\n".
template <class T>
void DumpTable(FILE* file, const char* opening, const char* prefix, const T* values, size_t count)
{
    // opening is itself the format string and must contain exactly one %s, for the prefix.
    std::fprintf(file, opening, prefix);
    for (size_t i = 0; i < count; ++i) {
        // Values 0, 64, 128 and so on begin a new line; the first follows the opening line's own
        // break and needs no other.
        if (i % 64 == 0)
            std::fputs(i == 0 ? "\t" : "\n\t", file);
        std::fprintf(file, "%ld, ", static_cast<long>(values[i]));
    }
    std::fputs("\n};\n", file);
}

}  // namespace

bool RV_Font::DumpBitmapFont(const char* path, const char* prefix)
{
    if (fKind != kBitmap || !path)
        return false;
    if (!prefix)
        prefix = "";
    FILE* file = std::fopen(path, "w");
    if (!file)
        return false;
    std::fprintf(file, "int32\tk%sfontWidth = %ld;\n", prefix, static_cast<long>(fFontWidth));
    std::fprintf(file, "int32\tk%sfontHeight = %ld;\n", prefix, static_cast<long>(fFontHeight));
    std::fprintf(file, "int32\tk%sfontBaseHeight = %ld;\n", prefix, static_cast<long>(fFontBaseHeight));
    DumpTable(file, "int32\tk%scharOffset[] = {\n", prefix, fCharOffset, 256);
    DumpTable(file, "int32\tk%scharWidth[] = {\n", prefix, fCharWidth, 256);
    DumpTable(file, "int32\tk%scharAdvance[] = {\n", prefix, fCharAdvance, 256);
    DumpTable(file, "int32\tk%scharDelta[] = {\n", prefix, fCharDelta, 256);
    // A negative height is raised to 0 first, since as a size_t it would become a huge count.
    DumpTable(file, "uint8\tk%sfontBmp[] = {\n", prefix, fFontBmp,
              static_cast<size_t>(fFontWidth) * static_cast<size_t>(std::max(fFontHeight, 0)));
    // The error flag is read before fclose, which ends the stream. fclose stands first in the
    // condition so the file is closed even after a failed write, and a failure while flushing the
    // last bytes also returns false.
    const bool written = !std::ferror(file);
    return std::fclose(file) == 0 && written;
}
