/*
 * Checks RV_Font with three sources of glyphs: the bitmap fonts compiled into the program, a small
 * synthetic font whose strip is known column by column, and a DejaVu face opened through FreeType.
 * Drawing tests paint into a cleared Image and read the pixels back; a 32-bit pixel holds alpha in
 * byte 0, then red, green and blue. Table tests go through text instead: DumpBitmapFont writes the
 * tables and ReadDump parses them into Tables. The FreeType fixture creates the global gFTLibrary
 * before a test and tears it down after the font, and tests that need DejaVu skip themselves when
 * it is absent.
 */
#include "rv_base/rv_font.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_palette.h"
#include "tests/common/temp_folder.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rv_font_test {

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A bitmap font made by the test: strip 4 rows high, ascent 3. 'A' is 2 columns of full coverage,
// advance 3; 'h' is one column of half coverage (128), advance 2; every other byte one empty
// column with advance 1 (space advance 2).
class TestFont : public RV_Font {
public:
    TestFont()
    {
        // The local offset is a running column count and hides the member array of the same name,
        // hence this->offset below. Codes up to 'A' (65) start at their own number and later ones
        // a column further on, so 'h' (104) starts at 105 and the strip ends up 257 columns wide.
        int32_t offset = 0;
        for (int c = 0; c < 256; ++c) {
            width[c] = c == 'A' ? 2 : 1;
            advance[c] = c == 'A' ? 3 : (c == 'h' || c == ' ') ? 2 : 1;
            delta[c] = 0;
            this->offset[c] = offset;
            offset += width[c];
        }
        // The strip is stored row by row with one coverage byte per column: 257 * 4 = 1028 bytes.
        // A glyph's pixel is found at row * strip width + its offset + its column.
        bmp.assign(static_cast<size_t>(offset) * kHeight, 0);
        for (int row = 0; row < kHeight; ++row) {
            bmp[row * offset + this->offset['A']] = 255;
            bmp[row * offset + this->offset['A'] + 1] = 255;
            bmp[row * offset + this->offset['h']] = 128;
        }
        // The inherited fields are bare pointers into this object's own arrays and vector, so they
        // stay valid only while this object stays where it is. bmp must have its final size before
        // data() is taken.
        fKind = kBitmap;
        fFontWidth = offset;
        fFontHeight = kHeight;
        fFontBaseHeight = kAscent;
        fCharOffset = this->offset;
        fCharWidth = width;
        fCharAdvance = advance;
        fCharDelta = delta;
        fFontBmp = bmp.data();
    }
    // This body runs before the members and the base class are destroyed, so ~RV_Font sees a null
    // bitmap pointer and not the address of storage the vector has already released.
    ~TestFont() override { fFontBmp = nullptr; }

    static constexpr int kHeight = 4;
    static constexpr int kAscent = 3;

private:
    int32_t offset[256], width[256], advance[256], delta[256];
    std::vector<uint8_t> bmp;
};

// A cleared image of the given depth.
struct Image {
    Image(int w, int h, int depth, uint8_t fill = 0)
    {
        // A constructor cannot use the ASSERT macros, which return from the function they stand
        // in, so a failed Initialize is recorded and execution goes on.
        EXPECT_EQ(0, buffer.Initialize(w, h, depth));
        for (int y = 0; y < h; ++y)
            std::memset(buffer.RowPtr(y), fill, static_cast<size_t>(buffer.RowBytes()));
    }
    const RV_image* Desc() const { return buffer.Image(); }
    uint8_t* Px(int x, int y) const { return buffer.PixelPtr(x, y); }
    uint16_t Px16(int x, int y) const
    {
        // Copying the two bytes avoids reading a uint16_t through a byte pointer, which would
        // break the aliasing rules.
        uint16_t v;
        std::memcpy(&v, Px(x, y), 2);
        return v;
    }
    // Whether any byte of the image differs from fill.
    bool Touched(uint8_t fill = 0) const
    {
        // The scan stops at width times pixel size and so leaves out any padding bytes at the end
        // of a row.
        for (int y = 0; y < buffer.Height(); ++y)
            for (int i = 0; i < buffer.Width() * buffer.PixelBytes(); ++i)
                if (buffer.RowPtr(y)[i] != fill)
                    return true;
        return false;
    }
    RV_BaseImage buffer;
};

// The three channels differ, so swapped channels show up, and each is a multiple of 8, so packing
// to 5 or 6 bits loses nothing.
constexpr rgb_color kRed{200, 40, 16, 255};

// ---- Compiled bitmap fonts -------------------------------------------------------------------------

TEST(RV_FontEmbedded, NumbersGiveTheirSizesAndOutOfRangeGivesRegularSmall)
{
    const struct {
        int number;
        int lineHeight;
        int ascent;
        int sameAs;  // the font number whose tables it must show
    } rows[] = {
        {0, 15, 11, 0}, {1, 15, 11, 1},  {2, 15, 11, 2}, {3, 18, 13, 3}, {4, 18, 13, 4},
        {5, 18, 13, 5}, {-1, 15, 11, 0}, {6, 15, 11, 0}, {7, 15, 11, 0},
    };
    const char* sample = "Velmora Quick Brown Fox 0123 @%&";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.number);
        std::unique_ptr<RV_Font> font(RV_Font::GetBitmapFontEmbedded(row.number));
        std::unique_ptr<RV_Font> reference(RV_Font::GetBitmapFontEmbedded(row.sameAs));
        ASSERT_NE(nullptr, font);
        EXPECT_EQ(row.lineHeight, font->LineToLineHeight());
        EXPECT_EQ(row.ascent, font->FontHeight());
        // Fonts 0, 1 and 2 share line height 15 and ascent 11, so those two numbers cannot tell
        // which one an out-of-range number fell back to. The sample's width is the extra evidence
        // that it was font 0.
        EXPECT_EQ(reference->StringWidth(sample), font->StringWidth(sample));
        EXPECT_EQ(nullptr, font->FreeTypeFace());
        EXPECT_STREQ("Bitmap Font", font->Name());
    }
}

TEST(RV_FontEmbedded, TheSixFontsDiffer)
{
    std::vector<std::string> pictures;
    for (int n = 0; n < 6; ++n) {
        std::unique_ptr<RV_Font> font(RV_Font::GetBitmapFontEmbedded(n));
        Image img(200, 20, 32);
        font->DrawString(img.Desc(), "Hamburgefonstiv", 0, 14, RV_ColorOps::Black);
        EXPECT_TRUE(img.Touched()) << n;
        // The explicit length matters: the pixels contain zero bytes, at which a plain C string
        // would end.
        pictures.emplace_back(reinterpret_cast<const char*>(img.buffer.Bits()),
                              static_cast<size_t>(img.buffer.RowBytes()) * 20);
    }
    // Compares each unordered pair once, 15 in total. EXPECT_TRUE on the comparison keeps a
    // failure from printing two whole pixel buffers, as EXPECT_NE would.
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
            EXPECT_TRUE(pictures[a] != pictures[b]) << a << " " << b;
}

// The tables of a font, read back through a dump of them.
struct Tables {
    long width = 0, height = 0, base = 0;
    std::vector<long> offset, charWidth, advance, delta, bmp;
};

// Reads up to and including the closing line, or to the end of the stream. A number counts only
// when a character follows it, which suits lines such as "\t0, 1, ": the tab and spaces are
// skipped, 0 and 1 are stored, and the read after the last comma fails and ends the line.
std::vector<long> ParseValues(std::istream& in)
{
    std::vector<long> values;
    std::string line;
    while (std::getline(in, line) && line != "};") {
        std::istringstream row(line);
        long v;
        char comma;
        while (row >> v >> comma)
            values.push_back(v);
    }
    return values;
}

// Relies on the order of the dump: three scalar lines, then offsets, widths, advances, deltas and
// bitmap. The dump must exist, because std::stol throws on the empty line a failed read leaves, so
// callers assert that DumpBitmapFont succeeded first.
Tables ReadDump(const std::string& path)
{
    Tables t;
    std::ifstream in(path);
    std::string line;
    // Takes what follows the equals sign: from "kTfontHeight = 4;" it gets " 4;", and std::stol
    // skips the space and stops at the semicolon.
    auto number = [](const std::string& l) { return std::stol(l.substr(l.find('=') + 1)); };
    std::getline(in, line);
    t.width = number(line);
    std::getline(in, line);
    t.height = number(line);
    std::getline(in, line);
    t.base = number(line);
    std::vector<long>* tables[] = {&t.offset, &t.charWidth, &t.advance, &t.delta, &t.bmp};
    for (std::vector<long>* table : tables) {
        // ParseValues has already consumed the previous table's closing line, so the next line is
        // the following table's header.
        std::getline(in, line);  // the opening line
        *table = ParseValues(in);
    }
    return t;
}

class RV_FontDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty fPath.
        ASSERT_TRUE(fTemp.Made());
        fPath = fTemp.File("dump");
    }
    TempFolder fTemp{"rv_font_test"};
    std::string fPath;
};

TEST_F(RV_FontDump, CompiledTablesAreConsistent)
{
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        std::unique_ptr<RV_Font> font(RV_Font::GetBitmapFontEmbedded(n));
        ASSERT_TRUE(font->DumpBitmapFont(fPath.c_str(), "T"));
        const Tables t = ReadDump(fPath);
        // These sizes are asserted, not just expected, because the loops below index the tables by
        // character code up to 255.
        ASSERT_EQ(256u, t.offset.size());
        ASSERT_EQ(256u, t.charWidth.size());
        ASSERT_EQ(256u, t.advance.size());
        ASSERT_EQ(256u, t.delta.size());
        EXPECT_EQ(static_cast<size_t>(t.width * t.height), t.bmp.size());
        // The running sum of widths must equal each offset, which means the glyphs lie side by
        // side in code order with neither gaps nor overlaps. The final sum is then the strip's
        // full width.
        long sum = 0;
        for (int c = 0; c < 256; ++c) {
            EXPECT_EQ(sum, t.offset[c]) << c;
            EXPECT_GE(t.charWidth[c], 1) << c;
            sum += t.charWidth[c];
        }
        EXPECT_EQ(t.width, sum);
        // Codes 0 to 31 show one missing-character glyph.
        for (int c = 1; c < 32; ++c) {
            EXPECT_EQ(t.charWidth[0], t.charWidth[c]);
            EXPECT_EQ(t.advance[0], t.advance[c]);
        }
        // The space draws nothing.
        for (long row = 0; row < t.height; ++row)
            for (long col = 0; col < t.charWidth[' ']; ++col)
                EXPECT_EQ(0, t.bmp[row * t.width + t.offset[' '] + col]);
    }
}

TEST_F(RV_FontDump, WritesTheTablesAsSource)
{
    TestFont font;
    ASSERT_TRUE(font.DumpBitmapFont(fPath.c_str(), "XY"));
    std::ifstream in(fPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ("int32\tkXYfontWidth = 257;", lines[0]);
    EXPECT_EQ("int32\tkXYfontHeight = 4;", lines[1]);
    EXPECT_EQ("int32\tkXYfontBaseHeight = 3;", lines[2]);
    EXPECT_EQ("int32\tkXYcharOffset[] = {", lines[3]);
    // 64 values to a line, each "%ld, ", the line opened by a tab.
    std::string first = "\t";
    for (int i = 0; i < 64; ++i)
        first += std::to_string(i) + ", ";
    EXPECT_EQ(first, lines[4]);
    EXPECT_EQ('\t', lines[5][0]);
    // Three full lines precede this one, so it starts with code 192. Its offset is 193 because 'A'
    // takes up one column more than the other codes.
    EXPECT_EQ("\t193, ", lines[7].substr(0, 6));  // after the two columns of 'A'
    EXPECT_EQ("};", lines[8]);
    EXPECT_EQ("int32\tkXYcharWidth[] = {", lines[9]);

    const Tables t = ReadDump(fPath);
    EXPECT_EQ(3, t.advance['A']);
    EXPECT_EQ(257u * 4u, t.bmp.size());
    EXPECT_EQ(255, t.bmp[t.offset['A']]);
    // Looks in the last strip row: 3 * 257 + 105 = 876. A dump that cut the bitmap short or used a
    // wrong row length would fail here while row 0 still looked right.
    EXPECT_EQ(128, t.bmp[3 * 257 + t.offset['h']]);
}

TEST_F(RV_FontDump, OtherFontsAndUnwritablePathsWriteNothing)
{
    // A plain RV_Font has no kind and hence no tables to dump. The second case does have tables,
    // but its folder does not exist, so the failure comes from opening the output.
    RV_Font none;
    EXPECT_FALSE(none.DumpBitmapFont(fPath.c_str(), "N"));
    TestFont font;
    EXPECT_FALSE(font.DumpBitmapFont("/nonexistent-folder/font.cpp", "N"));
}

// ---- Measuring and drawing bitmap fonts ---------------------------------------------------------

TEST(RV_FontBitmap, WidthsSumAdvancesAndATabIsFourSpaces)
{
    TestFont font;
    // "AhA" is 3 + 2 + 3 = 8, and a tab is four space advances of 2, so "A\tA" is 3 + 8 + 3 = 14.
    // The bytes C3 81 decode to U+00C1, one glyph of advance 1, while C1 C1 is not valid UTF-8 and
    // counts as two glyphs.
    const struct {
        const char* text;
        int width;
    } rows[] = {{"", 0},
                {"A", 3},
                {"AhA", 8},
                {"\t", 8},
                {"A\tA", 14},
                // UTF-8 decoded to one Latin-1 glyph each, '?' past Latin-1, other bytes one by one.
                {"\xc3\x81", 1},
                {"A\xc3\x81", 4},
                {"\xe2\x82\xac", 1},
                {"\xc1\xc1", 2}};
    for (const auto& row : rows)
        EXPECT_EQ(row.width, font.StringWidth(row.text)) << row.text;
}

TEST(RV_FontBitmap, FontWithoutKindMeasuresOne)
{
    RV_Font font;
    EXPECT_EQ(1, font.StringWidth("anything"));
    // Even empty text measures 1 here, unlike in a bitmap font, where it measures 0.
    EXPECT_EQ(1, font.StringWidth(""));
    EXPECT_EQ(1, font.LineToLineHeight());
    EXPECT_EQ(1, font.FontHeight());
    EXPECT_STREQ("<Unknown Font>", font.Name());
    EXPECT_EQ(nullptr, font.RasterizeFreeType());
    Image img(8, 8, 32);
    font.DrawString(img.Desc(), "A", 0, 4, kRed);
    EXPECT_FALSE(img.Touched());
}

// A UTF-8 "®" draws the embedded fonts' Latin-1 glyph 0xAE, not the two glyphs of its bytes.
TEST(RV_FontBitmap, UTF8TextDrawsTheLatin1GlyphsItEncodes)
{
    for (int n = 0; n < 6; ++n) {
        std::unique_ptr<RV_Font> font(RV_Font::GetBitmapFontEmbedded(n));
        ASSERT_NE(font, nullptr);
        // A lone AE byte is not valid UTF-8, so the second string is drawn byte by byte and serves
        // as the reference. Taking C2 AE as two glyphs would shift the dots after it and change
        // the width.
        Image utf8(120, 20, 32), latin1(120, 20, 32);
        font->DrawString(utf8.Desc(), "Facebook\xc2\xae...", 0, 14, RV_ColorOps::Black);
        font->DrawString(latin1.Desc(), "Facebook\xae...", 0, 14, RV_ColorOps::Black);
        EXPECT_EQ(font->StringWidth("Facebook\xc2\xae..."), font->StringWidth("Facebook\xae...")) << n;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ(utf8.Px(x, y)[0], latin1.Px(x, y)[0]) << "font " << n << " at " << x << "," << y;
        }
    }
}

TEST(RV_FontBitmap, DrawsWithTheBaselineOnRowY)
{
    TestFont font;
    // Strip row 0 lands on y minus the ascent, 5 - 3 = 2. The strip is one row taller than the
    // ascent, so its last row falls on row y itself.
    Image img(10, 10, 32);
    font.DrawString(img.Desc(), "A", 2, 5, kRed);  // strip rows 0..3 on image rows 2..5
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x <= 3 && y >= 2 && y <= 5;
            EXPECT_EQ(inside ? 255 : 0, img.Px(x, y)[0]) << x << "," << y;
            if (inside) {
                EXPECT_EQ(kRed.r, img.Px(x, y)[1]);
                EXPECT_EQ(kRed.g, img.Px(x, y)[2]);
                EXPECT_EQ(kRed.b, img.Px(x, y)[3]);
            }
        }
    }
}

TEST(RV_FontBitmap, ATabAdvancesFourSpacesAndDrawsNothing)
{
    TestFont font;
    Image img(20, 6, 32);
    // The tab moves the pen by 4 * 2 = 8, which puts the two columns of 'A' at 8 and 9. Baseline 3
    // puts strip row 0 on image row 0, the row checked below.
    font.DrawString(img.Desc(), "\tA", 0, 3, kRed);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(x == 8 || x == 9 ? 255 : 0, img.Px(x, 0)[0]) << x;
}

TEST(RV_FontBitmap, TextAtTheTopShowsItsBottomRowThenNothing)
{
    TestFont font;
    // This is the smallest y that still shows something: 3 - 4 + 1 = 0. The strip then covers rows
    // -3 to 0 and only its last row is visible; one less and it ends at row -1.
    const int lowest = TestFont::kAscent - TestFont::kHeight + 1;
    Image img(6, 6, 32);
    font.DrawString(img.Desc(), "A", 0, lowest, kRed);
    EXPECT_EQ(255, img.Px(0, 0)[0]);
    EXPECT_EQ(255, img.Px(1, 0)[0]);
    EXPECT_EQ(0, img.Px(0, 1)[0]);

    Image higher(6, 6, 32);
    font.DrawString(higher.Desc(), "A", 0, lowest - 1, kRed);
    EXPECT_FALSE(higher.Touched());
}

TEST(RV_FontBitmap, TextLeftOfTheImageShowsItsRightPart)
{
    TestFont font;
    Image img(6, 6, 32);
    font.DrawString(img.Desc(), "AA", -4, 3, kRed);  // glyphs at columns -4..-3 and -1..0
    EXPECT_EQ(255, img.Px(0, 0)[0]);
    EXPECT_EQ(0, img.Px(1, 0)[0]);

    Image right(6, 6, 32);
    // Column 6 is one past the last column of the image, so the glyph is clipped away entirely.
    font.DrawString(right.Desc(), "A", 6, 3, kRed);
    EXPECT_FALSE(right.Touched());
}

TEST(RV_FontBitmap, PartialCoverageSetsAlphaToTheCoverage)
{
    TestFont font;
    // Three different starting alphas must give the same pixel: the old alpha is replaced by the
    // coverage and does not weigh the old colour.
    for (const uint8_t alpha : {uint8_t(0), uint8_t(77), uint8_t(255)}) {
        Image img(3, 4, 32);
        for (int y = 0; y < 4; ++y) {
            uint8_t* p = img.Px(0, y);
            p[0] = alpha;
            p[1] = 100;
            p[2] = 50;
            p[3] = 255;
        }
        font.DrawString(img.Desc(), "h", 0, 3, kRed);
        const uint8_t* p = img.Px(0, 0);
        // The weights add up to 255: 128 for the text and 127 for the old colour. Taking both
        // products from the shared table gives the expected sums the same rounding as the drawing
        // code.
        const auto& M = RV_ImageOps::gAlphaMask;
        EXPECT_EQ(128, p[0]);
        EXPECT_EQ(M[128][kRed.r] + M[127][100], p[1]);
        EXPECT_EQ(M[128][kRed.g] + M[127][50], p[2]);
        EXPECT_EQ(M[128][kRed.b] + M[127][255], p[3]);
    }
}

TEST(RV_FontBitmap, FullCoverageInAnEightBitImageIsIndex255)
{
    TestFont font;
    Image img(4, 4, 8, 7);
    font.DrawString(img.Desc(), "Ah", 0, 3, kRed);
    EXPECT_EQ(255, *img.Px(0, 0));
    EXPECT_EQ(255, *img.Px(1, 3));
    EXPECT_EQ(7, *img.Px(2, 0));  // 'A' is 2 columns wide, advance 3: column 2 is untouched

    // A half-covered index is the palette's nearest to the mix of its colour and the text colour.
    const RV_Palette* palette = RV_Palette::SystemPalette();
    // An entry keeps red in bits 8 to 15, green in 16 to 23 and blue in the top byte, so blue
    // needs no mask after the shift. Entry 7 is the background the image was filled with.
    const uint32_t e = palette->Palette()->entries[7];
    const auto& M = RV_ImageOps::gAlphaMask;
    const int r = M[128][kRed.r] + M[127][(e >> 8) & 255];
    const int g = M[128][kRed.g] + M[127][(e >> 16) & 255];
    const int b = M[128][kRed.b] + M[127][e >> 24];
    // 'h' starts at column 3, after the advance of 'A', and its coverage of 128 makes it the one
    // mixed column.
    EXPECT_EQ(palette->IndexFromColor(r, g, b), *img.Px(3, 0));
}

TEST(RV_FontBitmap, SixteenBitFormatsPackTheSameColours)
{
    TestFont font;
    Image i15(4, 4, 15);
    Image i16(4, 4, 16);
    font.DrawString(i15.Desc(), "A", 0, 3, kRed);
    font.DrawString(i16.Desc(), "A", 0, 3, kRed);
    EXPECT_EQ(RV_ColorOps::PackColor15(kRed), i15.Px16(1, 2));
    EXPECT_EQ(RV_ColorOps::PackColor16(kRed), i16.Px16(1, 2));
    EXPECT_EQ(0, i15.Px16(2, 2));

    // Half coverage over white: channels widened, mixed and packed back.
    Image h15(2, 4, 15, 0xff);
    Image h16(2, 4, 16, 0xff);
    for (int y = 0; y < 4; ++y) {
        // Byte 1 is the high byte of a little-endian word, so 0xffff becomes 0x7fff, white in
        // 1-5-5-5.
        h15.Px(0, y)[1] &= 0x7f;  // bit 15 of 1-5-5-5 is 0
        h15.Px(1, y)[1] &= 0x7f;
    }
    font.DrawString(h15.Desc(), "h", 0, 3, kRed);
    font.DrawString(h16.Desc(), "h", 0, 3, kRed);
    const auto& M = RV_ImageOps::gAlphaMask;
    // White widens to less than 255, because the low bits are filled with zeros: a 5-bit 31
    // becomes 31 << 3 = 248 and a 6-bit 63 becomes 63 << 2 = 252. Only green in the 16-bit format
    // has six bits, hence the two green values.
    const int r = M[128][kRed.r] + M[127][248];
    const int g15 = M[128][kRed.g] + M[127][248];
    const int g16 = M[128][kRed.g] + M[127][252];
    const int b = M[128][kRed.b] + M[127][248];
    EXPECT_EQ(((r >> 3) << 10) | ((g15 >> 3) << 5) | (b >> 3), h15.Px16(0, 1));
    EXPECT_EQ(((r >> 3) << 11) | ((g16 >> 2) << 5) | (b >> 3), h16.Px16(0, 1));
}

TEST(RV_FontBitmap, OtherDepthsDrawNothing)
{
    TestFont font;
    // Image expects Initialize to succeed at this depth, so the target is valid and it is the
    // drawing that has to leave it alone.
    Image img(4, 4, 24);
    font.DrawString(img.Desc(), "A", 0, 3, kRed);
    EXPECT_FALSE(img.Touched());
}

TEST(RV_FontBlitGlyph, MonoGlyphsSetTheirBitsInThirtyTwoBitImagesOnly)
{
    uint8_t bits[2] = {0xa0, 0x40};  // row 0: columns 0 and 2; row 1: column 1
    RV_image glyph;
    glyph.pixels = bits;
    glyph.width = 3;
    glyph.height = 2;
    // The descriptor says 8 bits a pixel although each byte packs eight columns, the leftmost in
    // the top bit. The last argument of BlitGlyph is what marks the data as one bit per pixel, and
    // one byte per row is enough for 3 columns.
    glyph.depth = 8;
    glyph.pixelBytes = 1;
    glyph.rowBytes = 1;

    Image img(4, 3, 32);
    // With the glyph's corner at (1, 1), row 0 sets (1, 1) and (3, 1) and row 1 sets (2, 2).
    RV_Font::BlitGlyph(&glyph, img.Desc(), 1, 1, kRed, true);
    const bool expected[3][4] = {
        {false, false, false, false}, {false, true, false, true}, {false, false, true, false}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(expected[y][x] ? 255 : 0, img.Px(x, y)[0]) << x << "," << y;
    EXPECT_EQ(kRed.r, img.Px(1, 1)[1]);

    Image i16(4, 3, 16);
    RV_Font::BlitGlyph(&glyph, i16.Desc(), 0, 0, kRed, true);
    EXPECT_FALSE(i16.Touched());

    // Clipped at the left and top: glyph column 1 of row 1 lands on (0, 0).
    Image clipped(2, 2, 32);
    RV_Font::BlitGlyph(&glyph, clipped.Desc(), -1, -1, kRed, true);
    EXPECT_EQ(255, clipped.Px(0, 0)[0]);
    EXPECT_EQ(0, clipped.Px(1, 0)[0]);
}

// ---- FreeType fonts ----------------------------------------------------------------------------

class RV_FontFreeType : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A library left over from elsewhere would be overwritten by the next line, so the fixture
        // insists on starting from null.
        ASSERT_EQ(nullptr, gFTLibrary);
        ASSERT_EQ(0, FT_Init_FreeType(&gFTLibrary));
        // A missing DejaVu is no failure here: fFont stays null, REQUIRE_DEJAVU skips the tests
        // that use it, and the others still run.
        if (access(kDejaVu, R_OK) == 0)
            fFont.reset(RV_Font::GetFreeTypeFontFile(kDejaVu, 0));
    }
    void TearDown() override
    {
        // The font must go first, since FT_Done_FreeType destroys the library's faces and the font
        // would then release a dead one. Clearing the global lets the next SetUp pass its check.
        fFont.reset();
        FT_Done_FreeType(gFTLibrary);
        gFTLibrary = nullptr;
    }
    // Advance of one glyph loaded as StringWidth loads it.
    int Advance(FT_UInt index)
    {
        FT_Face face = fFont->FreeTypeFace();
        // The load overwrites the face's single glyph slot, so the advance has to be read before
        // another glyph is loaded. It is in 26.6 fixed point: 448 >> 6 is 7 pixels.
        EXPECT_EQ(0, FT_Load_Glyph(face, index, FT_LOAD_DEFAULT));
        return static_cast<int>(face->glyph->advance.x >> 6);
    }
    std::unique_ptr<RV_Font> fFont;
};

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in the test body,
// before fFont is first used.
#define REQUIRE_DEJAVU() \
    if (!fFont)          \
    GTEST_SKIP() << kDejaVu << " is not installed (fonts-dejavu-core)"

TEST_F(RV_FontFreeType, FilesThatAreNotFontsGiveNull)
{
    EXPECT_EQ(nullptr, RV_Font::GetFreeTypeFontFile("/nonexistent/face.ttf", 0));
    EXPECT_EQ(nullptr, RV_Font::GetFreeTypeFontFile(nullptr, 0));
    TempFolder temp("rv_font_notafont");
    ASSERT_TRUE(temp.Made());
    const std::string file = temp.Write("face.ttf", "not really a font");
    const char* name = file.c_str();
    EXPECT_EQ(nullptr, RV_Font::GetFreeTypeFontFile(name, 0));
    std::remove(name);
}

TEST_F(RV_FontFreeType, WithoutTheLibraryNoFaceOpens)
{
    REQUIRE_DEJAVU();
    // The pointer is kept and put back because TearDown still has to release this library. With it
    // restored, the nulls for -1 and 5 come from the face index alone.
    FT_Library library = gFTLibrary;
    gFTLibrary = nullptr;
    EXPECT_EQ(nullptr, RV_Font::GetFreeTypeFontFile(kDejaVu, 0));
    gFTLibrary = library;
    // FreeType takes a negative index as a request to probe the file, not to open a usable face,
    // yet the caller must still get null.
    EXPECT_EQ(nullptr, RV_Font::GetFreeTypeFontFile(kDejaVu, -1));
    EXPECT_EQ(nullptr, RV_Font::GetFreeTypeFontFile(kDejaVu, 5));
}

TEST_F(RV_FontFreeType, OpensAtTwelvePixelsWithAUnicodeCharmap)
{
    REQUIRE_DEJAVU();
    FT_Face face = fFont->FreeTypeFace();
    ASSERT_NE(nullptr, face);
    EXPECT_STREQ("DejaVu Sans Book", fFont->Name());
    ASSERT_NE(nullptr, face->charmap);
    EXPECT_EQ(FT_ENCODING_UNICODE, face->charmap->encoding);
    EXPECT_EQ(12, face->size->metrics.x_ppem);
    // Height and ascender are in font units. FT_MulFix with the 16.16 scale turns them into 26.6
    // pixels and the shift rounds down: 2384 units on a 2048-unit em at 12 pixels would be 13.97,
    // so 13.
    EXPECT_EQ(FT_MulFix(face->height, face->size->metrics.y_scale) >> 6, fFont->LineToLineHeight());
    EXPECT_EQ(FT_MulFix(face->ascender, face->size->metrics.y_scale) >> 6, fFont->FontHeight());

    fFont->SetPixelSize(30);
    EXPECT_EQ(30, face->size->metrics.y_ppem);
    fFont->SetPointSize(9, 96);  // 9 pt at 96 dpi: 12 pixels
    EXPECT_EQ(12, face->size->metrics.y_ppem);
}

TEST_F(RV_FontFreeType, AFaceWithoutAUnicodeCharmapUsesItsFirstCharmap)
{
    // A one-glyph BDF font of a font-specific encoding: FreeType opens it with no charmap selected.
    const char* bdf =
        "STARTFONT 2.1\n"
        "FONT -velmora-fixture-medium-r-normal--8-80-75-75-c-80-fontspecific-0\n"
        "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\n"
        "STARTPROPERTIES 4\nFONT_ASCENT 8\nFONT_DESCENT 0\n"
        "CHARSET_REGISTRY \"FontSpecific\"\nCHARSET_ENCODING \"0\"\nENDPROPERTIES\n"
        "CHARS 1\nSTARTCHAR box\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\n"
        "BITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\nENDFONT\n";
    TempFolder temp("rv_font_bdf");
    ASSERT_TRUE(temp.Made());
    const std::string file = temp.Write("box.bdf", bdf);
    const char* name = file.c_str();

    // Opens the fixture with FreeType alone to prove the precondition. If FreeType selected a
    // charmap by itself, the checks on RV_Font below would pass without showing anything.
    FT_Face plain = nullptr;
    ASSERT_EQ(0, FT_New_Face(gFTLibrary, name, 0, &plain));
    const bool unselected = plain->charmap == nullptr && plain->num_charmaps == 1 &&
                            plain->charmaps[0]->encoding != FT_ENCODING_UNICODE;
    FT_Done_Face(plain);
    ASSERT_TRUE(unselected) << "the fixture must open without a Unicode charmap";

    std::unique_ptr<RV_Font> font(RV_Font::GetFreeTypeFontFile(name, 0));
    std::remove(name);
    ASSERT_NE(nullptr, font);
    FT_Face face = font->FreeTypeFace();
    EXPECT_EQ(face->charmaps[0], face->charmap);
    EXPECT_NE(0u, FT_Get_Char_Index(face, 'A'));  // code 65 reaches the glyph
    // DWIDTH gives the glyph an advance of 8, so two of them measure 16.
    EXPECT_EQ(16, font->StringWidth("AA"));
}

TEST_F(RV_FontFreeType, MeasuresWithKerning)
{
    REQUIRE_DEJAVU();
    FT_Face face = fFont->FreeTypeFace();
    fFont->SetPixelSize(40);
    ASSERT_TRUE(FT_HAS_KERNING(face));
    const FT_UInt a = FT_Get_Char_Index(face, 'A');
    const FT_UInt v = FT_Get_Char_Index(face, 'V');
    FT_Vector kern;
    ASSERT_EQ(0, FT_Get_Kerning(face, a, v, FT_KERNING_DEFAULT, &kern));
    // Default kerning is fitted to whole pixels, so the shift loses nothing: -128 >> 6 is -2. At a
    // small size the pair's kerning could round to zero, and the test would then prove nothing,
    // hence this assertion.
    ASSERT_LT(kern.x >> 6, 0);  // "AV" is drawn tighter than its two advances
    EXPECT_EQ(Advance(a) + Advance(v) + (kern.x >> 6), fFont->StringWidth("AV"));
    EXPECT_LT(fFont->StringWidth("AV"), fFont->StringWidth("A") + fFont->StringWidth("V"));

    // Multi-byte characters are one glyph: U+00E9 and U+20AC.
    const FT_UInt e = FT_Get_Char_Index(face, 0xe9);
    const FT_UInt euro = FT_Get_Char_Index(face, 0x20ac);
    // Index 0 is the missing-character glyph; measuring it twice would not show that the
    // characters were decoded.
    ASSERT_NE(0u, e);
    ASSERT_NE(0u, euro);
    FT_Vector kern2;
    ASSERT_EQ(0, FT_Get_Kerning(face, e, euro, FT_KERNING_DEFAULT, &kern2));
    EXPECT_EQ(Advance(e) + Advance(euro) + (kern2.x >> 6), fFont->StringWidth("\xc3\xa9\xe2\x82\xac"));
}

TEST_F(RV_FontFreeType, EmptyAndIllFormedTextMeasureZeroAndDrawNothing)
{
    REQUIRE_DEJAVU();
    // Besides empty text: a byte that UTF-8 does not use, a sequence cut short, an encoded
    // surrogate (U+D800) and an overlong slash. One bad sequence rejects the whole text, so the
    // valid "A" and "AB" in front are not drawn either, whereas a bitmap font falls back to single
    // bytes.
    const char* bad[] = {"", "A\xff", "AB\xc3", "\xed\xa0\x80", "\xc0\xaf"};
    for (const char* text : bad) {
        EXPECT_EQ(0, fFont->StringWidth(text)) << text;
        Image img(40, 20, 32);
        fFont->DrawString(img.Desc(), text, 2, 14, kRed);
        EXPECT_FALSE(img.Touched()) << text;
    }
    // The lock is released on every path: the font still measures.
    EXPECT_GT(fFont->StringWidth("A"), 0);
}

TEST_F(RV_FontFreeType, LongTextsAreMeasuredWhole)
{
    REQUIRE_DEJAVU();
    const std::string text(1000, 'i');
    // Holds because two adjacent 'i' glyphs have no kerning between them. A limit on the number of
    // characters measured would show up as a smaller width.
    EXPECT_EQ(1000 * fFont->StringWidth("i"), fFont->StringWidth(text.c_str()));
}

TEST_F(RV_FontFreeType, DrawsAntiAliasedGlyphsOnTheBaseline)
{
    REQUIRE_DEJAVU();
    fFont->SetPixelSize(20);
    Image img(60, 30, 32);
    fFont->DrawString(img.Desc(), "H", 5, 20, kRed);
    bool full = false;
    // The starting values lie outside the range of inked pixels, so a blank picture leaves bottom
    // at -1 and fails the check below.
    int top = 30, bottom = -1, left = 60;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            const uint8_t a = img.Px(x, y)[0];
            if (a == 0)
                continue;
            full |= a == 255;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
        }
    }
    EXPECT_TRUE(full);
    EXPECT_EQ(19, bottom);  // "H" stands on the baseline row 20 (its last ink row is above it)
    EXPECT_LT(top, 8);
    EXPECT_GE(left, 5);
    EXPECT_LE(left, 8);
}

TEST_F(RV_FontFreeType, RasterizedFontKeepsTheMetricsAndAdvances)
{
    REQUIRE_DEJAVU();
    fFont->SetPixelSize(14);
    std::unique_ptr<RV_Font> bitmap(fFont->RasterizeFreeType());
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(nullptr, bitmap->FreeTypeFace());
    EXPECT_EQ(fFont->LineToLineHeight(), bitmap->LineToLineHeight());
    EXPECT_EQ(fFont->FontHeight(), bitmap->FontHeight());
    FT_Face face = fFont->FreeTypeFace();
    // A bitmap font has one advance per code and no pair kerning, so the expected width is the
    // plain sum of advances and not fFont's own StringWidth, which includes kerning.
    int advances = 0;
    for (const char c : std::string("Hello, World")) {
        ASSERT_EQ(
            0, FT_Load_Glyph(face, FT_Get_Char_Index(face, static_cast<unsigned char>(c)), FT_LOAD_RENDER));
        advances += static_cast<int>(face->glyph->advance.x >> 6);
    }
    EXPECT_EQ(advances, bitmap->StringWidth("Hello, World"));

    // Drawn, the bitmap font inks the rows the outline font inks (the hinting of the columns
    // differs: the strip is rendered with the default hinting, text with the light one).
    Image a(80, 20, 32);
    Image b(80, 20, 32);
    bitmap->DrawString(a.Desc(), "l", 4, 14, kRed);
    fFont->DrawString(b.Desc(), "l", 4, 14, kRed);
    for (int y = 0; y < 20; ++y) {
        bool inkA = false, inkB = false;
        for (int x = 0; x < 80; ++x) {
            inkA |= a.Px(x, y)[0] != 0;
            inkB |= b.Px(x, y)[0] != 0;
        }
        EXPECT_EQ(inkB, inkA) << y;
        // Comparing the two fonts alone would pass if both were shifted alike, so the rows are
        // also checked against fixed numbers.
        EXPECT_EQ(y >= 3 && y <= 13, inkA) << y;  // 11 rows standing on the baseline row 14
    }
}

TEST_F(RV_FontFreeType, ThreadsShareOneFace)
{
    REQUIRE_DEJAVU();
    const char* text = "Shared faces measure alike on every thread";
    // Measured before any thread starts, so this value cannot be affected by the sharing under
    // test.
    const int expected = fFont->StringWidth(text);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Capturing by reference is sound because the threads are joined before these locals go
        // out of scope.
        threads.emplace_back([&] {
            // Each thread draws into its own image, which leaves the font and its face as what
            // they share. Measuring and drawing both load glyphs into the face's one slot, so
            // without locking a load on one thread could change the advance another is about to
            // read.
            Image img(300, 20, 32);
            for (int i = 0; i < 50; ++i) {
                if (fFont->StringWidth(text) != expected)
                    ++mismatches;
                fFont->DrawString(img.Desc(), text, 0, 14, kRed);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, mismatches.load());
}

}  // namespace

}  // namespace rv_font_test

#undef REQUIRE_DEJAVU
