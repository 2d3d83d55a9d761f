// RV_Font: measures and draws single lines of text into 8-, 15-, 16- and 32-bit images, from one of the
// six compiled bitmap fonts or from a FreeType face. Owns its face and, when made by RasterizeFreeType,
// its five bitmap tables; the compiled fonts only point at static tables.
#pragma once

#include <cstdint>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_locker.h"
#include "rv_base/rv_string.h"

struct RV_image;

// The process-wide FreeType library every face is opened on. Made by the application's start-up
// (FT_Init_FreeType) before any font exists and released at shutdown; null before, after, and when
// FreeType could not start.
extern FT_Library gFTLibrary;

// Bitmap font layout. All glyphs lie side by side in one strip of fFontHeight rows of fFontWidth
// coverage bytes (0 none, 255 full). For a byte c, glyph c is columns fCharOffset[c] ..
// fCharOffset[c] + fCharWidth[c] - 1 of every strip row; strip row fFontBaseHeight lies on the pen's
// row; the glyph's left column is fCharDelta[c] pixels right of the pen, and the pen then moves
// fCharAdvance[c] pixels. Glyph c is Latin-1 character c: a well-formed UTF-8 text is decoded (code
// points past U+00FF show as '?'), any other text is drawn byte by byte.
//
// FreeType fonts decode UTF-8 (strict; an ill-formed text measures 0 and draws nothing), apply the
// face's kerning, and hold fLock around every use of the face: render workers share faces.
// Bitmap fonts are read-only and take no lock.
//
// Heights and widths of a font without kind (or a FreeType font whose lock is not obtained) are 1.
class RV_Font {
public:
    enum Kind : int32_t { kNone = 0, kBitmap = 1, kFreeType = 2 };

    RV_Font();
    virtual ~RV_Font();  // frees owned tables, closes the face

    RV_Font(const RV_Font&) = delete;
    RV_Font& operator=(const RV_Font&) = delete;

    // A new bitmap font on compiled tables: 0 regular small (and any number outside 1..5), 1 bold
    // small, 2 italic small, 3 regular large, 4 bold large, 5 italic large. Never null; the caller
    // owns it.
    static RV_Font* GetBitmapFontEmbedded(int number);
    // A new FreeType font on face faceIndex of the file at 12 pixels, a Unicode charmap selected when
    // the face has one (else its first); null when the file cannot be opened as a font or gFTLibrary
    // is null. The caller owns it.
    static RV_Font* GetFreeTypeFontFile(const char* path, int faceIndex);

    // The face (borrowed; null for bitmap fonts). Callers that read it outside this class take
    // care of their own threading.
    FT_Face FreeTypeFace() const { return fFace; }

    // FreeType fonts only (others ignore them): FT_Set_Pixel_Sizes(face, 0, pixels) and
    // FT_Set_Char_Size(face, 0, points · 64, dpi, dpi). The size stays as last set.
    void SetPixelSize(int pixels);
    void SetPointSize(int points, int dpi);

    // Line-to-line height and ascent (rows above the baseline), in pixels.
    int LineToLineHeight();
    int FontHeight();

    // Advance width of the text in pixels; 0 for an empty text. Bitmap fonts count a tab as four
    // spaces.
    int StringWidth(const char* text);

    // Draws the text with its baseline on image row y and its pen starting at column x. Clipped to
    // the image; depths other than 8, 15, 16 and 32 draw nothing.
    void DrawString(const RV_image* image, const char* text, int x, int y, const rgb_color& color);

    // Blends one glyph (8-bit coverage, or with mono 1 bit per pixel, most significant bit first;
    // rowBytes from row to row) into the image with its top-left corner at (x, y), clipped to the
    // image. Mono glyphs are drawn only into 32-bit images.
    static void BlitGlyph(const RV_image* glyph, const RV_image* image, int x, int y, const rgb_color& color,
                          bool mono);

    // "<Unknown Font>", "Bitmap Font", or the face's family name, a space and its style name.
    RV_String Name();

    // Developer operations that make the compiled tables.
    // A new bitmap font (owning its tables) of codes 0..255 of this FreeType font at its current
    // size; null for other fonts or when the lock is not obtained. The caller owns it.
    RV_Font* RasterizeFreeType();
    // Writes this bitmap font's tables as source text (int32 / uint8 arrays named k<prefix>...).
    // Nothing for other fonts or when the file cannot be opened. Returns whether the file was written.
    bool DumpBitmapFont(const char* path, const char* prefix);

protected:
    // A derived font may set up its own bitmap tables (fKind kBitmap, tables it keeps alive).
    int32_t fKind;            // Kind
    bool fOwnsTables;         // the five tables below were allocated with new[] by this font
    int32_t fFontWidth;       // strip width in pixels (sum of fCharWidth)
    int32_t fFontHeight;      // strip height = line-to-line height
    int32_t fFontBaseHeight;  // ascent: strip rows above the baseline
    int32_t* fCharOffset;     // 256 entries each; owned when fOwnsTables, else borrowed
    int32_t* fCharWidth;
    int32_t* fCharAdvance;
    int32_t* fCharDelta;
    uint8_t* fFontBmp;  // fFontHeight rows of fFontWidth bytes
    FT_Face fFace;      // owns; null for bitmap fonts
    RV_Locker fLock;    // guards fFace

private:
    // One compiled font's tables, defined with the tables in rv_font_embedded.cpp.
    struct CompiledTables {
        const int32_t* fontWidth;
        const int32_t* fontHeight;
        const int32_t* fontBaseHeight;
        int32_t* charOffset;
        int32_t* charWidth;
        int32_t* charAdvance;
        int32_t* charDelta;
        uint8_t* fontBmp;
    };
    static const CompiledTables& Compiled(int number);  // number 0..5

    // A vertical metric in whole pixels: bitmapValue for a bitmap font; for a FreeType face its
    // field (design units) scaled to the current size, or the default pixel size when it cannot be.
    int VerticalMetric(int bitmapValue, FT_Short FT_FaceRec::*field);
    int BitmapStringWidth(const char* text) const;
    void DrawBitmapString(const RV_image* image, const char* text, int x, int y,
                          const rgb_color& color) const;
    void FreeTables();
};
