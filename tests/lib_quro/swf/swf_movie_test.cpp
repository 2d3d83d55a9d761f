// The SWF encoder's fields against bytes worked out by hand from the file format, and whole movies
// read back by a small reader of the test's own: header, frame rectangle, rate, count and tags, of
// plain and zlib-compressed files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "lib_quro/swf/swf_bits.h"
#include "lib_quro/swf/swf_movie.h"
#include "tests/common/temp_folder.h"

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
    bits.UBits(5, 3);     // 101
    bits.SBits(-2, 3);    // 110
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

// What the test's reader finds in a file.
struct Parsed {
    std::string signature;
    int version = 0;
    uint32_t length = 0;
    size_t fileBytes = 0;
    int32_t rect[4] = {};
    double rate = 0;
    int frames = 0;
    std::vector<std::pair<int, std::vector<uint8_t>>> tags;
    bool ok = false;
};

Parsed ReadSwf(const std::string& path)
{
    Parsed out;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.fileBytes = file.size();
    if (file.size() < 8)
        return out;
    out.signature.assign(file.begin(), file.begin() + 3);
    out.version = file[3];
    out.length = file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t(file[7]) << 24);
    std::vector<uint8_t> body(file.begin() + 8, file.end());
    if (out.signature == "CWS") {
        std::vector<uint8_t> plain(out.length - 8);
        uLongf size = plain.size();
        if (uncompress(plain.data(), &size, body.data(), body.size()) != Z_OK || size != plain.size())
            return out;
        body = plain;
    }
    size_t bit = 0;
    auto bits = [&](int n, bool sign) {
        int64_t v = 0;
        for (int i = 0; i < n; i++, bit++)
            v = (v << 1) | ((body[bit / 8] >> (7 - bit % 8)) & 1);
        if (sign && n > 0 && (v >> (n - 1)) & 1)
            v -= int64_t(1) << n;
        return static_cast<int32_t>(v);
    };
    const int n = bits(5, false);
    for (int32_t& v : out.rect)
        v = bits(n, true);
    size_t at = (bit + 7) / 8;
    out.rate = (body[at] | (body[at + 1] << 8)) / 256.0;
    out.frames = body[at + 2] | (body[at + 3] << 8);
    at += 4;
    while (at + 2 <= body.size()) {
        const int code = (body[at] | (body[at + 1] << 8)) >> 6;
        size_t len = (body[at] | (body[at + 1] << 8)) & 0x3F;
        at += 2;
        if (len == 0x3F) {
            len = body[at] | (body[at + 1] << 8) | (body[at + 2] << 16) | (size_t(body[at + 3]) << 24);
            at += 4;
        }
        if (at + len > body.size())
            return out;
        out.tags.emplace_back(code, std::vector<uint8_t>(body.begin() + at, body.begin() + at + len));
        at += len;
        if (code == 0)
            break;
    }
    out.ok = at == body.size();
    return out;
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

        const Parsed swf = ReadSwf(path);
        ASSERT_TRUE(swf.ok);
        EXPECT_EQ(written, static_cast<int>(swf.fileBytes));
        EXPECT_EQ(swf.signature, level ? "CWS" : "FWS");
        EXPECT_EQ(swf.version, 8);
        if (!level)
            EXPECT_EQ(swf.length, swf.fileBytes);
        EXPECT_EQ(swf.rect[0], 0);
        EXPECT_EQ(swf.rect[1], 1024 * 20);
        EXPECT_EQ(swf.rect[2], 0);
        EXPECT_EQ(swf.rect[3], 256 * 20);
        EXPECT_DOUBLE_EQ(swf.rate, 24.0);
        EXPECT_EQ(swf.frames, 5);   // more frames were ended than asked for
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
    const Parsed swf = ReadSwf(path);
    ASSERT_TRUE(swf.ok);
    EXPECT_NEAR(swf.rate, 255.99, 0.01);
    EXPECT_EQ(swf.rect[1], 0);
    EXPECT_EQ(swf.rect[3], 0);
    EXPECT_EQ(swf.frames, 12);
    EXPECT_EQ(SWFMovie_nextFrame(nullptr), 0);
}

}  // namespace
