// The SWF encoder's fields against bytes worked out by hand from the file format, and whole movies
// read back by a small reader of the tests' own and by swf-parser: header, frame rectangle, rate,
// count and tags, of plain and zlib-compressed files.
#include "lib_quro/swf/swf_movie.h"

#include "lib_quro/swf/swf_bits.h"
#include "rv_base/rv_result.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/swf/swf_readback.h"
#include "tests/lib_quro/swf/swf_test_inputs.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Hex(std::initializer_list<int> bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(SwfBits, FieldsAsTheFormatLaysThemOut)
{
    // The classic 550 x 400 frame: 15-bit fields of 0, 11000, 0 and 8000 twips.
    SWFi_Bits rect;
    rect.Rect(0, 11000, 0, 8000);
    EXPECT_EQ(rect.Data(), Hex({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}));

    // Values beyond the 31-bit field are pulled in: the size field never exceeds 31.
    SWFi_Bits huge;
    huge.Rect(0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 0);
    ASSERT_FALSE(huge.Data().empty());
    EXPECT_EQ(huge.Data()[0] >> 3, 31);

    SWFi_Bits ints;
    ints.U16(0x1234);
    ints.U32(0xA1B2C3D4u);
    EXPECT_EQ(ints.Data(), Hex({0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));

    // Bits run from the most significant end; a byte write aligns first.
    SWFi_Bits bits;
    bits.UBits(5, 3);   // 101
    bits.SBits(-2, 3);  // 110
    bits.U8(0xFF);
    EXPECT_EQ(bits.Data(), Hex({0xB8, 0xFF}));

    struct Row {
        int32_t v;
        int sbits;
    } rows[] = {{0, 1}, {1, 2}, {-1, 1}, {-2, 2}, {127, 8}, {-128, 8}, {128, 9}};
    for (const Row& row : rows)
        EXPECT_EQ(SWFi_Bits::SBitsFor(row.v), row.sbits) << row.v;

    // Tag headers: short under 63 bytes of body, long from there (or when asked).
    SWFi_Bits tags;
    tags.TagHeader(1, 0);
    tags.TagHeader(9, 3);
    tags.TagHeader(2, 63);
    EXPECT_EQ(tags.Data(), Hex({0x40, 0x00, 0x43, 0x02, 0xBF, 0x00, 0x3F, 0x00, 0x00, 0x00}));
}

TEST(SwfBits, MatricesColourTransformsAndStrings)
{
    struct Row {
        const char* name;
        SWFi_Matrix m;
        std::vector<uint8_t> bytes;
    } rows[] = {
        // No scale, no rotation, translation with 0 bits.
        {"identity", {}, Hex({0x00})},
        // 1 | 10011 | 19 bits of 2.0 and 0.5 (16.16) | 0 | 00110 | 20 and -20 in 6 bits.
        {"scale and move", {2.0, 0, 0, 0.5, 20, -20}, Hex({0xCD, 0x00, 0x00, 0x08, 0x00, 0x01, 0x94, 0xB0})},
        // Scale 0 in 1-bit fields, then the skew terms -1 and 1 in 18 bits, no translation.
        {"quarter turn", {0, -1.0, 1.0, 0, 0, 0}, Hex({0x84, 0xCB, 0x00, 0x00, 0x40, 0x00, 0x00})},
    };
    for (const Row& row : rows) {
        SWFi_Bits bits;
        bits.Matrix(row.m);
        EXPECT_EQ(bits.Data(), row.bytes) << row.name;
    }
    // Scale terms beyond the 31-bit field are kept within it.
    SWFi_Bits huge;
    huge.Matrix({1e9, 0, 0, -1e9, 0, 0});
    ASSERT_FALSE(huge.Data().empty());
    EXPECT_EQ((huge.Data()[0] >> 2) & 0x1F, 31);

    // No add terms, multiply terms in 10 bits: 1.0, 1.0, 1.0 and 0.5 as 8.8.
    SWFi_Bits color;
    const int32_t mult[4] = {256, 256, 256, 128};
    color.ColorMultiply(mult);
    EXPECT_EQ(color.Data(), Hex({0x69, 0x00, 0x40, 0x10, 0x02, 0x00}));

    SWFi_Bits text;
    text.String("Ab");
    text.String(nullptr);
    EXPECT_EQ(text.Data(), Hex({'A', 'b', 0, 0}));
}

TEST(SwfMovie, FramesBackgroundAndSizePlainAndCompressed)
{
    TempFolder folder;
    for (int level : {0, 9}) {
        SCOPED_TRACE(level);
        SWFMovie_s* movie = newSWFMovie();
        SWFMovie_setRate(movie, 24.0f);
        SWFMovie_setDimension(movie, 1024.0f, 256.0f);
        SWFMovie_setNumberOfFrames(movie, 3);
        SWFMovie_setBackground(movie, 10, 20, 30);
        for (int i = 1; i <= 5; i++)
            EXPECT_EQ(SWFMovie_nextFrame(movie), i);
        const std::string path = folder.File("movie" + std::to_string(level) + ".swf");
        const int written = SWFMovie_save(movie, path.c_str(), level);
        destroySWFMovie(movie);

        const swftest::RawSwf swf = swftest::ReadRawSwf(path);
        ASSERT_TRUE(swf.ok);
        EXPECT_EQ(written, static_cast<int>(swf.fileBytes));
        EXPECT_EQ(swf.signature, level ? "CWS" : "FWS");
        EXPECT_EQ(swf.version, 8);
        if (!level) {
            EXPECT_EQ(swf.length, swf.fileBytes);
        }
        EXPECT_EQ(swf.rect[0], 0);
        EXPECT_EQ(swf.rect[1], 1024 * 20);
        EXPECT_EQ(swf.rect[2], 0);
        EXPECT_EQ(swf.rect[3], 256 * 20);
        EXPECT_DOUBLE_EQ(swf.rate, 24.0);
        EXPECT_EQ(swf.frames, 5);  // more frames were ended than asked for
        ASSERT_EQ(swf.tags.size(), 7u);
        EXPECT_EQ(swf.tags[0].first, 9);
        EXPECT_EQ(swf.tags[0].second, Hex({10, 20, 30}));
        for (int i = 1; i <= 5; i++)
            EXPECT_EQ(swf.tags[i].first, 1);
        EXPECT_EQ(swf.tags[6].first, 0);
    }
}

TEST(SwfMovie, BadArgumentsAndUnwritablePaths)
{
    SWFMovie_s* movie = newSWFMovie();
    SWFMovie_setRate(movie, 1e9f);
    SWFMovie_setDimension(movie, -5.0f, std::numeric_limits<float>::infinity());
    SWFMovie_setNumberOfFrames(movie, 12);
    EXPECT_LT(SWFMovie_save(movie, "", 0), 0);
    EXPECT_LT(SWFMovie_save(nullptr, "x.swf", 0), 0);
    EXPECT_LT(SWFMovie_save(movie, "/nonexistent-folder/x.swf", 0), 0);
    TempFolder folder;
    const std::string path = folder.File("clamped.swf");
    EXPECT_GT(SWFMovie_save(movie, path.c_str(), 0), 0);
    destroySWFMovie(movie);
    const swftest::RawSwf swf = swftest::ReadRawSwf(path);
    ASSERT_TRUE(swf.ok);
    EXPECT_NEAR(swf.rate, 255.99, 0.01);
    EXPECT_EQ(swf.rect[1], 0);
    EXPECT_EQ(swf.rect[3], 0);
    EXPECT_EQ(swf.frames, 12);
    EXPECT_EQ(SWFMovie_nextFrame(nullptr), 0);
    EXPECT_NE(std::string(SWFi_SaveErrorText(SWF_ERR_TOO_MANY_DEFINITIONS)).find("65,535"),
              std::string::npos);
    EXPECT_STRNE(SWFi_SaveErrorText(RV_ERR_FILE_NOT_OPENED), SWFi_SaveErrorText(RV_ERR_FILE_NOT_WRITTEN));
}

// The header counts frames in 16 bits: a movie asked for more, or given more, is refused whole
// (a player would stop at the count and drop the rest); 65,535 is written.
TEST(SwfMovie, AMovieOfMoreFramesThanTheHeaderCountsIsRefused)
{
    TempFolder folder;
    const struct {
        int asked;
        int ended;
        int result;  // 0: written
    } rows[] = {
        {65535, 0, 0},
        {65536, 0, SWF_ERR_TOO_MANY_FRAMES},
        {0, 65536, SWF_ERR_TOO_MANY_FRAMES},
        {0, 65535, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.asked << " asked, " << row.ended << " ended");
        SWFMovie_s* movie = newSWFMovie();
        SWFMovie_setNumberOfFrames(movie, row.asked);
        for (int i = 0; i < row.ended; i++)
            SWFMovie_nextFrame(movie);
        const std::string path = folder.File("m.swf");
        const int saved = SWFMovie_save(movie, path.c_str(), 0);
        destroySWFMovie(movie);
        if (row.result != 0) {
            EXPECT_EQ(saved, row.result);
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        EXPECT_GT(saved, 0);
        const swftest::RawSwf swf = swftest::ReadRawSwf(path);
        ASSERT_TRUE(swf.ok);
        EXPECT_EQ(swf.frames, 65535);
        std::filesystem::remove(path);
    }
    EXPECT_EQ(SWFi_FrameCountRefusal(65535), "");
    EXPECT_EQ(SWFi_FrameCountRefusal(65536),
              "an SWF movie holds at most 65,535 frames; this one would have 65536");
    EXPECT_EQ(SWFi_SaveFailureText(SWF_ERR_TOO_MANY_FRAMES, 0), "an SWF movie holds at most 65,535 frames");
}

TEST(SwfMovie, TheIndependentReaderReadsPlainAndCompressedFiles)
{
    SWF_NEED_PARSER();
    TempFolder folder;
    for (int level : {0, 1, 9}) {
        SCOPED_TRACE(level);
        SWFMovie_s* movie = newSWFMovie();
        SWFMovie_setRate(movie, 12.5f);
        SWFMovie_setDimension(movie, 550.0f, 400.0f);
        SWFMovie_setBackground(movie, 1, 2, 3);
        SWFMovie_nextFrame(movie);
        SWFMovie_nextFrame(movie);
        const std::string path = folder.File("read" + std::to_string(level) + ".swf");
        ASSERT_GT(SWFMovie_save(movie, path.c_str(), level), 0);
        destroySWFMovie(movie);

        swftest::Json swf;
        std::string error;
        ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
        EXPECT_EQ(swf["header"]["swfVersion"].Int(), 8);
        EXPECT_EQ(swf["header"]["frameSize"]["xMax"].Int(), 11000);
        EXPECT_EQ(swf["header"]["frameSize"]["yMax"].Int(), 8000);
        EXPECT_EQ(swf["header"]["frameRate"]["epsilons"].Int(), 3200);  // 12.5 in 8.8
        EXPECT_EQ(swf["header"]["frameCount"].Int(), 2);
        const swftest::Json& tags = swf["tags"];
        ASSERT_EQ(tags.Size(), 3u);
        EXPECT_EQ(tags[0]["type"].string, "SetBackgroundColor");
        EXPECT_EQ(tags[0]["color"]["b"].Int(), 3);
        EXPECT_EQ(tags[1]["type"].string, "ShowFrame");
        EXPECT_EQ(tags[2]["type"].string, "ShowFrame");
        EXPECT_FALSE(swftest::HasUnparsedTags(tags));
    }
}

}  // namespace
