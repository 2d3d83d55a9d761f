// Bitmaps from JPEG and PNG files: the JPEG embedded as it is (DefineBitsJPEG2, which ffprobe shows
// as mjpeg), the PNG as premultiplied alpha, red, green, blue (DefineBitsLossless2, inflated here
// and compared with the image's own pixels), the clipped bitmap fill of an image layer's clip, and
// damaged or truncated files giving no bitmap while the rest of the movie is written.
#include "lib_quro/swf/swf.h"

#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/swf/swf_readback.h"
#include "tests/lib_quro/swf/swf_test_inputs.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using swftest::Json;

// The image layer's clip: a w × h rectangle centred on the origin, filled with the bitmap clipped
// and moved by half its size; placed once.
std::string WriteImageMovie(const TempFolder& folder, SWFBitmap_s* bitmap, int w, int h, int level)
{
    // Returns the path of the written file, or an empty string when the save reports an error. A
    // null bitmap is allowed and gives a rectangle without a fill. The bitmap is not destroyed
    // here, so the caller keeps ownership of it.
    SWFShape_s* shape = newSWFShape();
    SWFFill_s* fill = SWFShape_addBitmapFill(shape, bitmap, 0x41);
    if (fill) {
        // Brings the bitmap's top left corner onto the rectangle's: a 37 x 23 picture moves by
        // -18.5, -11.5.
        SWFFill_moveTo(fill, -w / 2.0f, -h / 2.0f);
        SWFShape_setRightFill(shape, fill);
    }
    // With y pointing down, the pen goes right, down, left and up, so the inside lies on its
    // right-hand side. That is why the fill is set as the right fill; the last line closes the
    // outline.
    SWFShape_movePenTo(shape, -w / 2.0, -h / 2.0);
    SWFShape_drawLineTo(shape, w / 2.0, -h / 2.0);
    SWFShape_drawLineTo(shape, w / 2.0, h / 2.0);
    SWFShape_drawLineTo(shape, -w / 2.0, h / 2.0);
    SWFShape_drawLineTo(shape, -w / 2.0, -h / 2.0);
    SWFShape_end(shape);
    SWFMovieClip_s* clip = newSWFMovieClip();
    SWFMovieClip_setNumberOfFrames(clip, 1);
    SWFMovieClip_add(clip, shape);
    SWFMovieClip_labelFrame(clip, "image");
    // Ends the clip's one frame. What is added to a frame that is never ended does not reach the
    // sprite, so the shape and the label have to come before this call.
    SWFMovieClip_nextFrame(clip);
    SWFMovie_s* movie = newSWFMovie();
    SWFMovie_setDimension(movie, 64, 48);
    SWFDisplayItem_s* item = SWFMovie_add(movie, clip);
    // The middle of the 64 x 48 stage, since the clip's drawing is centred on its own origin.
    SWFDisplayItem_moveTo(item, 32, 24);
    SWFMovie_nextFrame(movie);
    // The level is part of the name, so a second call in the same folder with another level leaves
    // the first file in place.
    const std::string path = folder.File("image" + std::to_string(level) + ".swf");
    const int written = SWFMovie_save(movie, path.c_str(), level);
    destroySWFMovie(movie);
    destroySWFMovieClip(clip);
    destroySWFFill(fill);
    destroySWFShape(shape);
    return written > 0 ? path : std::string();
}

// The fill of the movie's one shape.
const Json& ShapeFill(const Json& swf)
{
    // The result refers into swf, which must outlive it. When there is not exactly one shape it is
    // an empty value, static so that the reference stays valid, and the caller's expectations then
    // fail on it.
    const std::vector<const Json*> shapes = swftest::TagsOfType(swf["tags"], "DefineShape");
    static const Json kNone;
    return shapes.size() == 1 ? (*shapes[0])["shape"]["initialStyles"]["fill"][0] : kNone;
}

void ExpectBitmapFill(const Json& fill, long bitmapId, int w, int h)
{
    EXPECT_EQ(fill["type"].string, "Bitmap");
    EXPECT_EQ(fill["bitmapId"].Int(), bitmapId);
    // Fill type 0x41 is the clipped, smoothed kind, so it must read back as not repeating but
    // smoothed.
    EXPECT_FALSE(fill["repeating"].boolean);
    EXPECT_TRUE(fill["smoothed"].boolean);
    // One bitmap pixel per pixel (20 twips), its corner at the rectangle's.
    EXPECT_EQ(fill["matrix"]["scaleX"]["epsilons"].Int(), 20 * 65536);
    EXPECT_EQ(fill["matrix"]["scaleY"]["epsilons"].Int(), 20 * 65536);
    // Translations are whole twips, 20 to the pixel: a width of 37 gives -18.5 * 20 = -370 and a
    // height of 23 gives -230.
    EXPECT_EQ(fill["matrix"]["translateX"].Int(), std::lround(-w / 2.0 * 20));
    EXPECT_EQ(fill["matrix"]["translateY"].Int(), std::lround(-h / 2.0 * 20));
}

TEST(SwfBitmap, AJpegIsEmbeddedAsItIs)
{
    SWF_NEED_PARSER();
    TempFolder folder;
    const std::string jpeg = folder.File("photo.jpg");
    ASSERT_TRUE(swftest::WriteTestImage(jpeg, 37, 23, true));
    // Kept to compare its size with the data in the movie.
    const std::vector<uint8_t> file = swftest::ReadBytes(jpeg);
    std::string plain;
    // Once with a plain file body and once compressed; the contents read back must be the same.
    for (int level : {0, 9}) {
        SCOPED_TRACE(level);
        SWFBitmap_s* bitmap = newSWFJpegBitmap_fromPath(jpeg.c_str());
        ASSERT_NE(bitmap, nullptr);
        const std::string path = WriteImageMovie(folder, bitmap, 37, 23, level);
        // The movie is on disk by now, so the bitmap can go before the file is read back.
        destroySWFBitmap(bitmap);
        ASSERT_FALSE(path.empty());
        if (level == 0)
            plain = path;

        Json swf;
        std::string error;
        ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
        EXPECT_FALSE(swftest::HasUnparsedTags(swf["tags"]));
        const std::vector<const Json*> bitmaps = swftest::TagsOfType(swf["tags"], "DefineBitmap");
        ASSERT_EQ(bitmaps.size(), 1u);
        const Json& tag = *bitmaps[0];
        EXPECT_EQ(tag["mediaType"].string, "image/jpeg");
        EXPECT_EQ(tag["width"].Int(), 37);
        EXPECT_EQ(tag["height"].Int(), 23);
        // The same byte count as the file, beginning with the JPEG start marker FF D8. A picture
        // decoded and encoded again would hardly keep its exact length.
        EXPECT_EQ(tag["data"]["byteLength"].Int(), static_cast<long>(file.size()));
        EXPECT_EQ(tag["data"]["head"].string.substr(0, 4), "ffd8");
        ExpectBitmapFill(ShapeFill(swf), tag["id"].Int(), 37, 23);
        // The bitmap comes before the shape that fills with it.
        const std::vector<const Json*> shapes = swftest::TagsOfType(swf["tags"], "DefineShape");
        ASSERT_EQ(shapes.size(), 1u);
        // Ids are handed out in the order of definition, so the smaller id is the earlier block.
        EXPECT_LT(tag["id"].Int(), (*shapes[0])["id"].Int());
    }

    // ffprobe loses the end of a compressed file's data (its last inflated piece), here all of it,
    // so the plain file is probed.
    if (!testtools::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed (tools/install-deps)";
    std::vector<swftest::ProbedStream> streams;
    std::string output;
    ASSERT_TRUE(swftest::Probe(plain, streams, output)) << output;
    ASSERT_EQ(streams.size(), 1u) << output;
    EXPECT_EQ(streams[0].codecType, "video");
    EXPECT_EQ(streams[0].codecName, "mjpeg");
    EXPECT_EQ(streams[0].width, 37);
    EXPECT_EQ(streams[0].height, 23);
    // The whole JPEG is a single packet, as one embedded picture should be.
    EXPECT_EQ(streams[0].packets, 1);
}

TEST(SwfBitmap, APngIsStoredPremultiplied)
{
    SWF_NEED_PARSER();
    TempFolder folder;
    // Width and height differ, so an exchange of the two would show in the checks below.
    const int w = 7, h = 5;
    const std::string png = folder.File("art.png");
    ASSERT_TRUE(swftest::WriteTestImage(png, w, h, false));
    SWFBitmap_s* bitmap = newSWFDBLBitmapData_fromPngFile(png.c_str());
    ASSERT_NE(bitmap, nullptr);
    // Level 0 leaves the file body uncompressed, which the ffprobe check at the end relies on.
    const std::string path = WriteImageMovie(folder, bitmap, w, h, 0);
    destroySWFBitmap(bitmap);
    ASSERT_FALSE(path.empty());

    Json swf;
    std::string error;
    ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
    EXPECT_FALSE(swftest::HasUnparsedTags(swf["tags"]));
    const std::vector<const Json*> bitmaps = swftest::TagsOfType(swf["tags"], "DefineBitmap");
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ((*bitmaps[0])["width"].Int(), w);
    EXPECT_EQ((*bitmaps[0])["height"].Int(), h);
    ExpectBitmapFill(ShapeFill(swf), (*bitmaps[0])["id"].Int(), w, h);

    // The tag's own bytes: id, format 5, width, height, then zlib data of w × h pixels.
    const swftest::RawSwf raw = swftest::ReadRawSwf(path);
    ASSERT_TRUE(raw.ok);
    // Points into raw, which has to stay alive while the bytes are compared.
    const std::vector<uint8_t>* body = nullptr;
    for (const auto& tag : raw.tags) {
        // 36 is the tag code of DefineBitsLossless2.
        if (tag.first == 36)
            body = &tag.second;
    }
    ASSERT_NE(body, nullptr);
    // Must hold before the header bytes are indexed, and it keeps body->size() - 7 below from
    // wrapping round.
    ASSERT_GT(body->size(), 7u);
    EXPECT_EQ((*body)[2], 5);
    // Sizes are 16-bit with the low byte first: a width of 7 is stored as 07 00.
    EXPECT_EQ((*body)[3] | ((*body)[4] << 8), w);
    EXPECT_EQ((*body)[5] | ((*body)[6] << 8), h);
    // Room for exactly 7 * 5 * 4 = 140 bytes. Longer data makes uncompress fail, and shorter data
    // is caught by the comparison of size afterwards.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    uLongf size = pixels.size();
    ASSERT_EQ(uncompress(pixels.data(), &size, body->data() + 7, body->size() - 7), Z_OK);
    ASSERT_EQ(size, pixels.size());
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            uint8_t argb[4];
            // The source colour before premultiplying, alpha first.
            swftest::TestPixel(x, y, argb);
            // Rows follow one another without padding: pixel (2, 1) starts at byte (1 * 7 + 2) * 4
            // = 36.
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            EXPECT_EQ(p[0], argb[0]) << x << "," << y;
            // Alpha is stored unchanged, the colours scaled by it and rounded to the nearest: 200
            // at alpha 128 becomes 100.39, stored as 100.
            for (int c = 1; c < 4; c++)
                EXPECT_EQ(p[c], std::lround(argb[c] * argb[0] / 255.0)) << x << "," << y << " channel " << c;
        }
    }

    if (!testtools::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed (tools/install-deps)";
    std::vector<swftest::ProbedStream> streams;
    std::string output;
    ASSERT_TRUE(swftest::Probe(path, streams, output)) << output;
    ASSERT_EQ(streams.size(), 1u) << output;
    EXPECT_EQ(streams[0].codecType, "video");
    EXPECT_EQ(streams[0].codecName, "rawvideo");
    EXPECT_EQ(streams[0].pixelFormat, "argb");
    EXPECT_EQ(streams[0].width, w);
    EXPECT_EQ(streams[0].height, h);
}

TEST(SwfBitmap, DamagedFilesGiveNoBitmapAndTheMovieIsStillWritten)
{
    SWF_NEED_PARSER();
    TempFolder folder;
    const std::string jpeg = folder.File("good.jpg"), png = folder.File("good.png");
    ASSERT_TRUE(swftest::WriteTestImage(jpeg, 40, 30, true));
    ASSERT_TRUE(swftest::WriteTestImage(png, 40, 30, false));
    const std::vector<uint8_t> jpegBytes = swftest::ReadBytes(jpeg), pngBytes = swftest::ReadBytes(png);
    // The fixed offsets and the cuts below need files of at least a few bytes.
    ASSERT_GT(jpegBytes.size(), 100u);
    ASSERT_GT(pngBytes.size(), 100u);

    // Takes its vector by value, so the good bytes stay whole for the other rows. keep must not
    // exceed the size, or resize would append zeros.
    const auto cut = [](std::vector<uint8_t> b, size_t keep) {
        b.resize(keep);
        return b;
    };
    std::vector<uint8_t> badCrc = pngBytes;
    // An exclusive or with a nonzero value is sure to change the byte, so the chunk no longer
    // agrees with its stored checksum.
    badCrc[pngBytes.size() / 2] ^= 0x5A;  // inside the image data
    // The last two bytes of a JPEG are its end marker, FF D9.
    std::vector<uint8_t> noEnd = cut(jpegBytes, jpegBytes.size() - 2);
    std::vector<uint8_t> badLength = jpegBytes;
    // Bytes 0 and 1 are the start marker, 2 and 3 the first segment's marker, 4 and 5 its length
    // with the high byte first, here set to 65535.
    badLength[4] = 0xFF;  // the first segment's length runs past the file
    badLength[5] = 0xFF;

    // The flag jpeg picks the loader and does not describe the contents: two rows hand a good file
    // to the wrong loader. The 12 bytes cut from one PNG are its whole end chunk: length, type and
    // checksum of four bytes each, with no data.
    struct Row {
        const char* name;
        bool jpeg;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"JPEG cut in half", true, cut(jpegBytes, jpegBytes.size() / 2)},
        {"JPEG without its end marker", true, noEnd},
        {"JPEG with a segment past the end", true, badLength},
        {"JPEG of only its start marker", true, cut(jpegBytes, 2)},
        {"empty file as JPEG", true, {}},
        {"PNG given as JPEG", true, pngBytes},
        {"PNG cut in half", false, cut(pngBytes, pngBytes.size() / 2)},
        {"PNG cut before its end chunk", false, cut(pngBytes, pngBytes.size() - 12)},
        {"PNG with damaged image data", false, badCrc},
        {"JPEG given as PNG", false, jpegBytes},
        {"text as PNG", false, {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bad = folder.File("bad.bin");
        ASSERT_TRUE(swftest::WriteBytes(bad, row.bytes));
        SWFBitmap_s* bitmap =
            row.jpeg ? newSWFJpegBitmap_fromPath(bad.c_str()) : newSWFDBLBitmapData_fromPngFile(bad.c_str());
        EXPECT_EQ(bitmap, nullptr);
        // Reached with a null handle on a passing row, so destroying null has to be harmless.
        destroySWFBitmap(bitmap);
    }
    // An empty path, a path to nothing and, below, a null path must be refused in the same way as
    // damaged contents.
    for (const char* missing : {"", "/nonexistent/file.jpg"}) {
        EXPECT_EQ(newSWFJpegBitmap_fromPath(missing), nullptr);
        EXPECT_EQ(newSWFDBLBitmapData_fromPngFile(missing), nullptr);
    }
    EXPECT_EQ(newSWFJpegBitmap_fromPath(nullptr), nullptr);
    EXPECT_EQ(newSWFDBLBitmapData_fromPngFile(nullptr), nullptr);

    // Without a bitmap the clip's rectangle has no fill; the movie is written all the same.
    const std::string path = WriteImageMovie(folder, nullptr, 40, 30, 9);
    ASSERT_FALSE(path.empty());
    Json swf;
    std::string error;
    ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
    EXPECT_TRUE(swftest::TagsOfType(swf["tags"], "DefineBitmap").empty());
    EXPECT_EQ(swftest::TagsOfType(swf["tags"], "DefineSprite").size(), 1u);
    const std::vector<const Json*> shapes = swftest::TagsOfType(swf["tags"], "DefineShape");
    ASSERT_EQ(shapes.size(), 1u);
    // The fill list is empty; there is no entry naming a bitmap that was never defined.
    EXPECT_EQ((*shapes[0])["shape"]["initialStyles"]["fill"].Size(), 0u);
}

TEST(SwfBitmap, JpegKindsPlayersDecode)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps)";
    TempFolder folder;
    const std::string source = folder.File("source.png");
    ASSERT_TRUE(swftest::WriteTestImage(source, 24, 16, false));
    struct Row {
        const char* name;
        std::vector<std::string> options;
        bool accepted;
    } rows[] = {
        {"baseline colour", {"-quality", "80"}, true},
        {"progressive", {"-interlace", "Plane"}, true},
        {"grey", {"-colorspace", "Gray"}, true},
        {"CMYK", {"-colorspace", "CMYK"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = folder.File("kind.jpg");
        // JPEG has no alpha channel, so the picture is first laid on white.
        std::vector<std::string> argv = {"convert", source, "-background", "white", "-flatten"};
        // convert applies its options in the order given, so these act on the flattened picture
        // and must precede the output name.
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        argv.push_back(out);
        const testtools::ToolResult r = testtools::RunTool(argv);
        // The output name is shared by the rows. Stopping here keeps the loader from judging the
        // file left by the row before.
        ASSERT_EQ(r.status, 0) << r.out;
        SWFBitmap_s* bitmap = newSWFJpegBitmap_fromPath(out.c_str());
        EXPECT_EQ(bitmap != nullptr, row.accepted);
        destroySWFBitmap(bitmap);
    }
}

}  // namespace
