// Files kept from FreeImage's faulty readers: a cut OpenEXR file is refused without hanging, damaged
// Photoshop files are refused on every path before FreeImage sees them, and valid OpenEXR,
// Photoshop, TIFF and WebP files still load through the facade.
#include "QFImage/QFIHeaderCheck.h"

#include "QFImage/EzImage.h"
#include "QFImage/QFIFreeImage.h"
#include "QFImage/QFIOpenEXR.h"
#include "tests/QFImage/qfimage_test_support.h"
#include "tests/common/bounded_child.h"
#include "tests/common/cpu_time.h"

#include <FreeImage.h>
#include <ImfRgbaFile.h>
#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using qfimage_test::MagickTest;

namespace {

// Adds nothing to its base; it gives these tests a suite name of their own while they use the
// folder and conversion helpers.
class HeaderCheckTest : public MagickTest {};

// Appends the low `bytes` bytes of value, most significant first: PutBig(out, 3, 2) adds 00 03. A
// count of 0 adds nothing.
void PutBig(std::string& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

// The file passes its format's check and FreeImage decodes it `width` pixels wide.
void ExpectFitsAndDecodes(bool (*fits)(const char*), FREE_IMAGE_FORMAT format, const std::string& path,
                          unsigned width)
{
    // An ASSERT in here leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their own test as well.
    SCOPED_TRACE(path);
    EXPECT_TRUE(fits(path.c_str()));
    FIBITMAP* bitmap = QFI_DecodeFreeImage(format, path.c_str(), 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(bitmap), width);
    FreeImage_Unload(bitmap);
}

// An 8-bit RGB Photoshop file of packed rows, without resources or layers; each row one literal
// run. Channel c of pixel (x, y) is Level(c, x, y).
uint8_t Level(int c, int x, int y)
{
    // The largest level is 40 * 2 + 13 * 3 + 70 = 189, so no value wraps and a swapped channel,
    // column or row shows as a different number.
    return uint8_t(40 * c + 13 * x + 70 * y);
}
// The row tables, the packed rows and the offsets below are computed from these two. The width
// must stay at 128 or less, as one literal run holds no more.
constexpr int kPsdWidth = 4, kPsdHeight = 2;

// Builds the smallest file the check has to walk through completely: a 26-byte header, three empty
// sections, the packing method, the table of row lengths and the rows. The tests damage copies of
// it at known offsets.
std::string PhotoshopFile()
{
    std::string psd = "8BPS";
    PutBig(psd, 1, 2);
    psd.append(6, '\0');
    PutBig(psd, 3, 2);  // channels
    PutBig(psd, kPsdHeight, 4);
    PutBig(psd, kPsdWidth, 4);
    PutBig(psd, 8, 2);  // depth
    PutBig(psd, 3, 2);  // RGB
    // Each section is just its 4-byte length of zero. A reader finds the pixels by skipping these
    // lengths, so a wrong one sends it elsewhere.
    for (int section = 0; section < 3; ++section)
        PutBig(psd, 0, 4);  // colour mode data, resources, layers and masks
    PutBig(psd, 1, 2);      // packed rows
    // The table lists the packed size of each row of each channel, here six entries of 5 bytes:
    // one control byte and four literals.
    for (int row = 0; row < 3 * kPsdHeight; ++row)
        PutBig(psd, kPsdWidth + 1, 2);
    // Channels are stored one after another, not interleaved, so the row table and this loop must
    // run in the same order.
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kPsdHeight; ++y) {
            // A control byte n from 0 to 127 means that n + 1 literal bytes follow, so 3 announces
            // the four pixels of a row.
            psd.push_back(char(kPsdWidth - 1));
            for (int x = 0; x < kPsdWidth; ++x)
                psd.push_back(char(Level(c, x, y)));
        }
    return psd;
}

// Offsets into PhotoshopFile.
constexpr size_t kLayerSectionLength = 26 + 4 + 4;
// 26 header bytes, three lengths of 4 and the 2-byte packing method put the table at 40.
constexpr size_t kRowCounts = 26 + 12 + 2;
// Six 2-byte counts follow, so the first control byte is at 52, and the whole file has 52 + 6 * 5
// = 82 bytes.
constexpr size_t kRows = kRowCounts + 2 * 3 * kPsdHeight;

}  // namespace

// The type comes from the first bytes alone, as one file name serves all the cases. Files too
// short to tell and files that cannot be opened give kNone; readable but unlisted starts give
// kOther.
TEST(QFIHeaderCheck, MagicBytesNameTheReader)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Made());
    const struct {
        std::string bytes;
        QFIMagic magic;
    } cases[] = {
        {"", QFIMagic::kNone},
        {"P", QFIMagic::kNone},
        {std::string("\x76\x2f\x31\x01\x02", 5), QFIMagic::kOpenExr},
        {"P1", QFIMagic::kPnm},
        {"P6x", QFIMagic::kPnm},
        {"P7\n", QFIMagic::kPam},
        {"P8\n", QFIMagic::kOther},
        {"8BPS", QFIMagic::kPhotoshop},
        {"\x89PNG\r\n", QFIMagic::kOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QFI_FileMagic(folder.Write("f", c.bytes).c_str()), c.magic) << c.bytes;
    EXPECT_EQ(QFI_FileMagic(folder.File("missing").c_str()), QFIMagic::kNone);
}

// The reader under test might never return on such a file, so the five loading routes run in a
// thread of their own while the test waits with a time limit.
TEST_F(HeaderCheckTest, CutOpenExrFileIsRefusedOnEveryPath)
{
    // 30 bytes: magic, version, then the channel list cut within its first name.
    std::string exr("\x76\x2f\x31\x01\x02\x00\x00\x00", 8);
    exr += std::string("channels\0chlist\0", 16);
    PutBig(exr, 0, 0);
    // The little-endian size 0x25 promises 37 bytes of channel list, but only two follow before
    // the file ends.
    exr += std::string("\x25\x00\x00\x00R\x00", 6);
    ASSERT_EQ(exr.size(), 30u);
    // The second name claims PNG, so that refusal has to come from the contents and not from the
    // extension.
    for (const char* name : {"cut.exr", "cut.png"}) {
        const std::string path = mFolder.Write(name, exr);
        // The promise is shared and captured by value because the thread may outlive this test:
        // after a timeout nothing on the test's stack may be touched by it.
        auto done = std::make_shared<std::promise<std::vector<bool>>>();
        std::future<std::vector<bool>> result = done->get_future();
        // Detached, since joining a thread that hangs, or destroying a future from std::async,
        // would make the test hang too.
        std::thread([path, done] {
            std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(path.c_str()));
            EzImage ez;
            std::vector<bool> refused = {
                source == nullptr,
                ez.Load(path.c_str()) == 1,
                ez.LoadFreeImage(path.c_str()) == 1,
                QFIFreeImageFormat().SourceFromFile(path.c_str()) == nullptr,
                QFI_DecodeFreeImage(FIF_EXR, path.c_str(), 0) == nullptr,
            };
            done->set_value(refused);
        }).detach();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name << " hangs";
        // The vector holds one flag for each route in the order listed above, so the failure
        // output shows which of them let the file through.
        EXPECT_EQ(result.get(), std::vector<bool>(5, true)) << name;
    }
}

TEST_F(HeaderCheckTest, ValidOpenExrLoadsItsHalfValues)
{
    // Half values 0.5, 0.25, 2, alpha 1 and 0.75: the float rows give them exactly, as FreeImage's
    // decode did; the bytes follow the OpenEXR back end's gamma.
    const std::string path = File("valid.exr");
    // These are sums of powers of two, exact in 16-bit half precision, so the checks below can use
    // equality.
    Imf::Rgba pixels[2] = {Imf::Rgba(0.5f, 0.25f, 2.0f, 1.0f), Imf::Rgba(0.0f, 1.0f, 0.125f, 0.75f)};
    {
        // The inner scope closes the file: it must be complete on disk before it is opened for
        // reading.
        Imf::RgbaOutputFile file(path.c_str(), 2, 1, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels, 1, 2);
        file.writePixels(1);
    }
    std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(path.c_str()));
    // The facade must choose the OpenEXR back end here. The matching values alone would not prove
    // it, since FreeImage reads the same file.
    ASSERT_NE(dynamic_cast<QFIOpenEXRSource*>(source.get()), nullptr);
    std::unique_ptr<QFImage> image(source->Image(0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->PixelType(), 4);
    const float* row = image->ScanLineFloat(0);
    ASSERT_NE(row, nullptr);
    // Two pixels of alpha, red, green and blue, the order in which the FreeImage back end gives
    // its float rows.
    const std::vector<float> got(row, row + 8);
    EXPECT_EQ(got, (std::vector<float>{1.0f, 0.5f, 0.25f, 2.0f, 0.75f, 0.0f, 1.0f, 0.125f}));
    // Loaded straight through FreeImage, past the checks, to get the rows the two back ends must
    // agree on bit for bit.
    FIBITMAP* before = FreeImage_Load(FIF_EXR, path.c_str(), 0);
    ASSERT_NE(before, nullptr);
    QFIFreeImage old(before);
    EXPECT_EQ(std::memcmp(got.data(), old.ScanLineFloat(0), 8 * sizeof(float)), 0);
    // Gamma 1 / 2.2: 0.5 shows as 186, alpha stays linear.
    EXPECT_EQ(image->ScanLine(0)[0], 186);
    // Byte 7 is the alpha of pixel 1: 0.75 * 255 = 191.25 gives 191. With gamma it would be about
    // 224.
    EXPECT_EQ(image->ScanLine(0)[7], 191);
    EzImage ez;
    EXPECT_EQ(ez.Load(path.c_str()), 0);
    EXPECT_EQ(ez.mWidth, 2u);
}

// Each damaged copy breaks a different rule of the layout and must be turned away by the check
// itself and by all four loading routes tried here.
TEST_F(HeaderCheckTest, DamagedPhotoshopFilesAreRefusedBeforeFreeImage)
{
    const std::string valid = PhotoshopFile();
    std::string pastWidth = valid;
    // A control byte of 5 announces six literals for a row of four pixels, which a decoder that
    // trusts it would write past the row.
    pastWidth[kRows] = char(kPsdWidth + 1);  // the first row's literals run past the width
    std::string pastEnd = valid;
    // The length's top byte turns zero into 0x7F000000, about 2.1 GB to skip in a file of 82
    // bytes.
    pastEnd[kLayerSectionLength] = '\x7F';  // the layer section skips past the file's end
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The two cuts leave two and a half of the six row counts, and one whole packed row plus two
    // bytes of the next.
    const Case cases[] = {
        {"rows that unpack past their width", pastWidth},
        {"a section past the file's end", pastEnd},
        {"cut within the row counts", valid.substr(0, kRowCounts + 5)},
        {"cut within the packed rows", valid.substr(0, kRows + 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unknown extension shows that the file is recognised by its contents on these routes,
        // so renaming it does not get it past the check.
        for (const char* name : {"bad.psd", "bad.tex"}) {
            const std::string path = mFolder.Write(name, c.bytes);
            EXPECT_FALSE(QFI_PsdMergedRowsUnpack(path.c_str()));
            EXPECT_EQ(QFImageWorld::World().SourceFromFile(path.c_str()), nullptr) << name;
            EXPECT_EQ(QFIFreeImageFormat().SourceFromFile(path.c_str()), nullptr) << name;
            EXPECT_EQ(QFI_DecodeFreeImage(FIF_PSD, path.c_str(), 0), nullptr) << name;
            EzImage ez;
            EXPECT_EQ(ez.Load(path.c_str()), 1) << name;
        }
    }
}

TEST_F(HeaderCheckTest, ValidPhotoshopTiffAndWebpStillLoadThroughTheFacade)
{
    const std::string psd = mFolder.Write("valid.psd", PhotoshopFile());
    // Expected pixels as red, green, blue, alpha, built with the formula the Photoshop file uses,
    // so one reference serves all three formats.
    std::vector<uint8_t> rgba(size_t(kPsdWidth) * kPsdHeight * 4);
    for (int y = 0; y < kPsdHeight; ++y)
        for (int x = 0; x < kPsdWidth; ++x)
            for (int c = 0; c < 4; ++c)
                rgba[(size_t(y) * kPsdWidth + x) * 4 + c] = c < 3 ? Level(c, x, y) : 255;
    const std::string tif = FromRgba(rgba, kPsdWidth, kPsdHeight, "valid.tif");
    // Lossless coding is needed because the bytes are compared exactly below.
    const std::string webp =
        FromRgba(rgba, kPsdWidth, kPsdHeight, "valid.webp", {"-define", "webp:lossless=true"});
    for (const std::string& path : {psd, tif, webp}) {
        SCOPED_TRACE(path);
        // The check passes files that are not Photoshop at all. Callers can run it on any file,
        // and true only means that it has no objection.
        EXPECT_TRUE(QFI_PsdMergedRowsUnpack(path.c_str()));
        std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(path.c_str()));
        ASSERT_NE(dynamic_cast<QFIFreeImageSource*>(source.get()), nullptr);
        EzImage ez;
        ASSERT_EQ(ez.Load(path.c_str()), 0);
        ASSERT_EQ(ez.mWidth, uint32_t(kPsdWidth));
        ASSERT_EQ(ez.mHeight, uint32_t(kPsdHeight));
        std::vector<uint8_t> argb(rgba.size());
        // The rows are 4 * 4 = 16 bytes apart. In memory a pixel comes out as blue, green, red,
        // alpha, hence the swapped indices below.
        ASSERT_EQ(ez.CopyToARGB32(reinterpret_cast<char*>(argb.data()), kPsdWidth * 4, false), 0);
        for (size_t i = 0; i < argb.size(); i += 4) {
            EXPECT_EQ(argb[i], rgba[i + 2]) << i;
            EXPECT_EQ(argb[i + 1], rgba[i + 1]) << i;
            EXPECT_EQ(argb[i + 2], rgba[i]) << i;
            EXPECT_EQ(argb[i + 3], 255) << i;
        }
    }
}

// Attributes form a chain of name, type, size and value, and a reader finds the next one by adding
// the size. The cases put sizes into a valid file that lead outside it, and break the names.
TEST_F(HeaderCheckTest, OpenExrAttributeSizesMustFitTheFile)
{
    const std::string path = File("sizes.exr");
    Imf::Rgba pixels[2] = {Imf::Rgba(0.5f, 0.25f, 2.0f, 1.0f), Imf::Rgba(0.0f, 1.0f, 0.125f, 0.75f)};
    {
        Imf::RgbaOutputFile file(path.c_str(), 2, 1, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels, 1, 2);
        file.writePixels(1);
    }
    const std::string valid = TempFolder::Read(path);
    ASSERT_FALSE(valid.empty());
    EXPECT_TRUE(QFI_ExrHeadersFit(path.c_str()));
    // The first attribute's size sits after the magic, the version and two names.
    const size_t size = 8 + std::strlen(valid.c_str() + 8) + 1;
    const size_t sizeAt = size + std::strlen(valid.c_str() + size) + 1;
    // Overwrites just the four size bytes, low byte first as OpenEXR stores them, and leaves the
    // file's length as it was.
    auto withSize = [&](uint32_t value) {
        std::string exr = valid;
        for (int i = 0; i < 4; ++i)
            exr[sizeAt + i] = char((value >> (8 * i)) & 0xFF);
        return exr;
    };
    // 0xFFFFFFF0 is -16 as a signed number. The case past the end by one takes the bytes that
    // follow the size field and adds 1, which is the smallest size that cannot fit. Unlike the
    // Photoshop check, this one answers false for other formats.
    const struct {
        const char* name;
        std::string bytes;
        bool fits;
    } cases[] = {
        {"as written", valid, true},
        {"size of 1.8 GB", withSize(0x6E6F6F00), false},
        {"negative size", withSize(0xFFFFFFF0), false},
        {"size past the end by one", withSize(uint32_t(valid.size() - sizeAt - 4 + 1)), false},
        {"cut in the first name", valid.substr(0, 12), false},
        {"a name of 300 bytes", valid.substr(0, 8) + std::string(300, 'n'), false},
        {"not OpenEXR", std::string("\x89PNG\r\n\x1a\n", 8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = mFolder.Write("case.exr", c.bytes);
        EXPECT_EQ(QFI_ExrHeadersFit(file.c_str()), c.fits);
        // The facade is asked only about files that still start as OpenEXR; what it makes of the
        // bare PNG signature is not this check's concern.
        if (!c.fits && QFI_FileMagic(file.c_str()) == QFIMagic::kOpenExr) {
            std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(file.c_str()));
            EXPECT_EQ(source, nullptr);
        }
    }
}

namespace {

// A Truevision TGA header of `type` (2 raw true colour, 10 run-length coded) for width x height
// pixels of 24 bits, with an image identification field of `idLength` bytes.
std::string TargaHeader(int type, uint32_t width, uint32_t height, int idLength = 0)
{
    // The header has 18 bytes, and the fields not set here stay zero, which means no colour map
    // and an origin of 0, 0.
    std::string tga(18, '\0');
    tga[0] = char(idLength);
    tga[2] = char(type);
    // Width and height are 16-bit little-endian, so sizes must stay below 65536.
    tga[12] = char(width & 0xFF), tga[13] = char(width >> 8);
    tga[14] = char(height & 0xFF), tga[15] = char(height >> 8);
    tga[16] = 24;
    tga[17] = 0x20;  // top row first
    // The identification field sits between header and pixels, so its length moves the place where
    // the pixels start.
    return tga + std::string(size_t(idLength), 'i');
}

}  // namespace

// "Before decoding" is read off the processor time the refusal took: decoding the pictures these
// headers claim would take far more, and unlike the clock it does not grow on a busy machine.
TEST_F(HeaderCheckTest, TargaFilesTooShortForTheirPixelsAreRefusedBeforeDecoding)
{
    // Blue, green, red a pixel on file; one raw 2 x 2 picture and the same as two run packets.
    const std::string pixels = "\x10\x20\x30\x11\x21\x31\x12\x22\x32\x13\x23\x33";
    // 18 header bytes, 3 of identification and 12 of pixels make 33, which is exactly enough: one
    // byte less must be refused.
    const std::string raw = TargaHeader(2, 2, 2, 3) + pixels;
    // 0x81 repeats one pixel twice and 0x01 is followed by two literal pixels, together the four
    // that 2 x 2 needs.
    const std::string runs = TargaHeader(10, 2, 2) + "\x81\x10\x20\x30\x01\x11\x21\x31\x12\x22\x32";
    const std::string magickRuns =
        FromRgba(std::vector<uint8_t>(64 * 4 * 4, 200), 64, 4, "magick.tga", {"-compress", "RLE"});
    for (const std::string& path :
         {mFolder.Write("raw.tga", raw), mFolder.Write("runs.tga", runs), magickRuns}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(QFI_TargaPixelsFit(path.c_str()));
        FIBITMAP* bitmap = QFI_DecodeFreeImage(FIF_TARGA, path.c_str(), 0);
        ASSERT_NE(bitmap, nullptr);
        FreeImage_Unload(bitmap);
    }
    FIBITMAP* bitmap = QFI_DecodeFreeImage(FIF_TARGA, mFolder.Write("runs.tga", runs).c_str(), 0);
    ASSERT_NE(bitmap, nullptr);
    // FreeImage numbers rows from the bottom, so row 1 of 2 is the top one. It must show the run's
    // pixel twice, which also proves that the top-first flag is obeyed.
    const BYTE* top = FreeImage_GetScanLine(bitmap, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(top), 6), "\x10\x20\x30\x10\x20\x30");
    FreeImage_Unload(bitmap);

    // A packet covers at most 128 pixels and takes at least 4 bytes at this depth. 4096 x 4096
    // pixels therefore need 131072 packets or 512 kB, and 1 kB cannot hold them. The last case has
    // 7 bytes for 4 pixels, so the estimate lets it through.
    const struct {
        const char* name;
        std::string bytes;
        bool fits;  // long enough for the least its pixels can take; the decoder finds the cut
    } cases[] = {
        // 20 bytes of a fuzzed file: a run-length header of 8269 x 12074 pixels and nothing more.
        {"a run-length picture of 100 million pixels in 20 bytes",
         std::string("\x0b\x00\x0a\x23\x2a\x20\x21\x2f\x2a\x58\x20\x50\x4d\x20\x2a\x2f\x20\x2a\x2f\x20", 20),
         false},
        {"raw pixels one byte short", raw.substr(0, raw.size() - 1), false},
        {"an identification field past the end", TargaHeader(2, 1, 1, 200).substr(0, 30), false},
        // 18 bytes of a fuzzed file whose 11-byte identification field ends past the file: the
        // decoder sized its read cache from the negative bytes left and asked for 2^64 - 1.
        {"run-length pixels starting past the end",
         std::string("\x0b\x00\x0a\x23\x2a\x20\x4d\x20\x58\x50\x4d\x20\x2a\x2f\x0b\x00\x20\x2a", 18), false},
        {"a header cut short", raw.substr(0, 17), false},
        {"a run-length picture of 4096 x 4096 in 1 kB",
         TargaHeader(10, 4096, 4096) + std::string(1024, '\x7f'), false},
        {"runs cut within the last packet", runs.substr(0, runs.size() - 4), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mFolder.Write("bad.tga", c.bytes);
        // The measurement includes the check, the decoder and the facade, so a decode on any of
        // these routes would show.
        const double cpuStart = testtools::ThreadCpuSeconds();
        EXPECT_EQ(QFI_TargaPixelsFit(path.c_str()), c.fits);
        EXPECT_EQ(QFI_DecodeFreeImage(FIF_TARGA, path.c_str(), 0), nullptr);
        std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(path.c_str()));
        uint32_t width = 0, height = 0, bits = 0;
        if (!c.fits) {
            EXPECT_EQ(source, nullptr);
        } else if (source) {
            EXPECT_NE(source->ImageSize(0, width, height, bits), 0);
        }
        EXPECT_LT(testtools::ThreadCpuSeconds() - cpuStart, 2.0) << "processor seconds";
    }
}

// Sun raster files come with plain or byte-encoded rows, and both valid kinds must pass before the
// short ones are tried, so that a check refusing everything would fail here.
TEST_F(HeaderCheckTest, SunRasterFilesTooShortForTheirPixelsAreRefusedBeforeDecoding)
{
    const std::vector<uint8_t> rgba(24 * 3 * 4, 90);
    const std::string raw = FromRgba(rgba, 24, 3, "raw.ras", {"-compress", "None"}, "SUN:");
    const std::string runs = FromRgba(rgba, 24, 3, "runs.ras", {"-compress", "RLE"}, "SUN:");
    ASSERT_NO_FATAL_FAILURE(ExpectFitsAndDecodes(QFI_SunRasterPixelsFit, FIF_RAS, raw, 24u));
    ASSERT_NO_FATAL_FAILURE(ExpectFitsAndDecodes(QFI_SunRasterPixelsFit, FIF_RAS, runs, 24u));
    std::string header;
    // The eight big-endian words are magic, width, height, depth, data length, type, and the
    // colour map's type and length. Type 2 means byte-encoded, and the data length is left at
    // zero.
    for (const uint32_t word : {0x59a66a95u, 10000u, 10000u, 24u, 0u, 2u, 0u, 0u})
        PutBig(header, word, 4);
    const std::string rawBytes = TempFolder::Read(raw);
    ASSERT_FALSE(rawBytes.empty());
    // Unpacked, 10000 x 10000 pixels of 24 bits take 300 MB. The last case stops one byte before
    // the 32-byte header is complete.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"byte-encoded 10000 x 10000 in its 32-byte header", header},
        {"raw rows one byte short", rawBytes.substr(0, rawBytes.size() - 1)},
        {"a header cut short", rawBytes.substr(0, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mFolder.Write("bad.ras", c.bytes);
        const double cpuStart = testtools::ThreadCpuSeconds();
        EXPECT_FALSE(QFI_SunRasterPixelsFit(path.c_str()));
        EXPECT_EQ(QFI_DecodeFreeImage(FIF_RAS, path.c_str(), 0), nullptr);
        std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(path.c_str()));
        EXPECT_EQ(source, nullptr);
        EXPECT_LT(testtools::ThreadCpuSeconds() - cpuStart, 2.0) << "processor seconds";
    }
}

// These three formats are tested through QFI_DecodeFreeImage alone: small valid pictures must come
// out with their size, and bare headers that claim 100 million pixels must be refused.
TEST_F(HeaderCheckTest, PcxRadianceAndXpmPicturesTooLargeForTheirFilesAreRefused)
{
    const std::vector<uint8_t> rgba(40 * 3 * 4, 120);
    const struct {
        const char* name;
        FREE_IMAGE_FORMAT format;
    } valid[] = {{"valid.pcx", FIF_PCX}, {"valid.hdr", FIF_HDR}, {"valid.xpm", FIF_XPM}};
    for (const auto& v : valid) {
        SCOPED_TRACE(v.name);
        // FreeImage reads no four-plane PCX.
        FIBITMAP* bitmap =
            QFI_DecodeFreeImage(v.format, FromRgba(rgba, 40, 3, v.name, {"-alpha", "off"}).c_str(), 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(bitmap), 40u);
        EXPECT_EQ(FreeImage_GetHeight(bitmap), 3u);
        FreeImage_Unload(bitmap);
    }
    // Headers of 10000 x 10000 pixels and nothing after them.
    std::string pcx(128, '\0');
    pcx[0] = 0x0a, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
    // The header holds the last column and row, not the size, so 9999 stands for 10000. The first
    // column and row stay at zero.
    pcx[8] = pcx[10] = char(9999 & 0xff), pcx[9] = pcx[11] = char(9999 >> 8);
    // Three planes of 8 bits with 10000 bytes a line must agree with the width, or the file could
    // be refused for a reason other than its length.
    pcx[65] = 3, pcx[66] = char(10000 & 0xff), pcx[67] = char(10000 >> 8);
    const struct {
        const char* name;
        FREE_IMAGE_FORMAT format;
        std::string bytes;
    } cases[] = {
        {"big.pcx", FIF_PCX, pcx},
        {"big.hdr", FIF_HDR, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 10000 +X 10000\n"},
        {"big.xpm", FIF_XPM, "/* XPM */\nstatic char *x[] = {\n\"10000 10000 1 1\",\n\"a c #000000\",\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mFolder.Write(c.name, c.bytes);
        // FreeImage must recognise each header. Otherwise the null below could come from an
        // unknown format and say nothing about the size.
        ASSERT_EQ(FreeImage_GetFileType(path.c_str(), 0), c.format);
        const double cpuStart = testtools::ThreadCpuSeconds();
        EXPECT_EQ(QFI_DecodeFreeImage(c.format, path.c_str(), 0), nullptr);
        EXPECT_LT(testtools::ThreadCpuSeconds() - cpuStart, 0.3) << "processor seconds";
    }
}

TEST_F(HeaderCheckTest, UncompressedBmpFilesTooShortForTheirRowsAreRefused)
{
    std::vector<uint8_t> rgba(20 * 5 * 4, 60);
    // The pattern repeats after 7 bytes while a pixel has 4, so neighbouring pixels differ and the
    // rows are not one flat colour.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i % 7 * 30);
    const std::string raw = FromRgba(rgba, 20, 5, "raw.bmp", {"-alpha", "off", "-compress", "None"}, "BMP3:");
    const std::string runs =
        FromRgba(rgba, 20, 5, "runs.bmp", {"-alpha", "off", "-type", "Palette", "-compress", "RLE"}, "BMP3:");
    const std::string oldest = FromRgba(rgba, 20, 5, "oldest.bmp", {"-alpha", "off"}, "BMP2:");
    // Run-length coded rows are the decoder's to judge (FreeImage reads none of ImageMagick's).
    EXPECT_TRUE(QFI_BmpPixelsFit(runs.c_str()));
    // A 24-bit row of 20 pixels is 60 bytes with no padding, so the five rows need 300 bytes after
    // the headers. The older header variant is checked too, since it stores its sizes differently.
    ASSERT_NO_FATAL_FAILURE(ExpectFitsAndDecodes(QFI_BmpPixelsFit, FIF_BMP, raw, 20u));
    ASSERT_NO_FATAL_FAILURE(ExpectFitsAndDecodes(QFI_BmpPixelsFit, FIF_BMP, oldest, 20u));
    const std::string rawBytes = TempFolder::Read(raw);
    ASSERT_FALSE(rawBytes.empty());
    // Keeps the 54 bytes of headers and replaces width at 18 and height at 22, both little-endian,
    // so the file claims a size without holding a row.
    auto withSize = [&rawBytes](int32_t width, int32_t height) {
        std::string bmp = rawBytes.substr(0, 54);
        for (int i = 0; i < 4; ++i) {
            bmp[18 + i] = char((uint32_t(width) >> (8 * i)) & 0xFF);
            // The cast keeps the sign bits: -10000 is written as 0xFFFFD8F0. A negative height
            // means rows stored from the top, so the check must work with its magnitude.
            bmp[22 + i] = char((uint32_t(height) >> (8 * i)) & 0xFF);
        }
        return bmp;
    };
    // 30 bytes still contain width and height, which end at 26, but not the whole header, so a cut
    // header has to be refused even if its sizes could be read.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"10000 x 10000 in its 54-byte header", withSize(10000, 10000)},
        {"the same top row first", withSize(10000, -10000)},
        {"rows one byte short", rawBytes.substr(0, rawBytes.size() - 1)},
        {"a header cut short", rawBytes.substr(0, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mFolder.Write("bad.bmp", c.bytes);
        EXPECT_FALSE(QFI_BmpPixelsFit(path.c_str()));
        EXPECT_EQ(QFI_DecodeFreeImage(FIF_BMP, path.c_str(), 0), nullptr);
    }
}

TEST_F(HeaderCheckTest, DdsSizesMustFitTheLimitsAndTheFileAndXBitmapsAreKeptAway)
{
    const std::vector<uint8_t> rgba(8 * 8 * 4, 77);
    const std::string valid = FromRgba(rgba, 8, 8, "valid.dds", {"-define", "dds:compression=none"});
    ASSERT_NO_FATAL_FAILURE(ExpectFitsAndDecodes(QFI_DdsPixelsFit, FIF_DDS, valid, 8u));

    const std::string bytes = TempFolder::Read(valid);
    // The magic and the header take 4 + 124 = 128 bytes, which withSize copies without looking at
    // the length.
    ASSERT_GE(bytes.size(), 128u);
    auto withSize = [&bytes](uint32_t width, uint32_t height) {
        std::string dds = bytes.substr(0, 128);
        // Height comes before width in this header. The remaining fields, such as the pixel
        // format, stay as ImageMagick wrote them.
        for (int i = 0; i < 4; ++i) {
            dds[12 + i] = char((height >> (8 * i)) & 0xFF);
            dds[16 + i] = char((width >> (8 * i)) & 0xFF);
        }
        return dds;
    };
    // The 70000 x 1 case brings all the 280000 bytes its pixels need, so only the limit on a side
    // can refuse it; in the first case the file is also far too short.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"60000 x 60000 in its 128-byte header", withSize(60000, 60000)},
        {"a side past the limit", withSize(70000, 1) + std::string(70000 * 4, '\0')},
        {"a header cut short", bytes.substr(0, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mFolder.Write("bad.dds", c.bytes);
        EXPECT_FALSE(QFI_DdsPixelsFit(path.c_str()));
        const double cpuStart = testtools::ThreadCpuSeconds();
        EXPECT_EQ(QFI_DecodeFreeImage(FIF_DDS, path.c_str(), 0), nullptr);
        EXPECT_LT(testtools::ThreadCpuSeconds() - cpuStart, 0.3) << "processor seconds";
    }

    // FreeImage's X bitmap decoder never returns from a file cut within its values.
    const std::string cut =
        mFolder.Write("cut.xbm", "#define x_width 2\n#define x_height 2\nstatic char x_bits[] = {\n");
    // FreeImage would accept the file as an X bitmap, so the refusals below are the program's own.
    // The decoder must not be called here, not even as a comparison.
    ASSERT_EQ(FreeImage_GetFileType(cut.c_str(), 0), FIF_XBM);
    EXPECT_FALSE(QFI_FreeImageMayDecode(FIF_XBM, cut.c_str()));
    EXPECT_EQ(QFImageWorld::World().SourceFromFile(cut.c_str()), nullptr);
}

// An SGI file may hold plain rows or run-length rows found through tables, and the check must know
// how much of either has to be there. Both valid kinds go first.
TEST_F(HeaderCheckTest, SgiSizesMustFitTheLimitsAndTheFileAndAmigaIffIsKeptAway)
{
    const std::vector<uint8_t> rgba(16 * 4 * 4, 33);
    const std::string raw = FromRgba(rgba, 16, 4, "raw.sgi", {"-compress", "None"}, "SGI:");
    const std::string runs = FromRgba(rgba, 16, 4, "runs.sgi", {"-compress", "RLE"}, "SGI:");
    ASSERT_NO_FATAL_FAILURE(ExpectFitsAndDecodes(QFI_SgiPixelsFit, FIF_SGI, raw, 16u));
    ASSERT_NO_FATAL_FAILURE(ExpectFitsAndDecodes(QFI_SgiPixelsFit, FIF_SGI, runs, 16u));
    const std::string bytes = TempFolder::Read(raw);
    // Byte 2 selects raw (0) or run-length (1) storage; width and height are 16-bit big-endian at
    // 6 and 8. The result is the 512-byte header alone.
    auto withSize = [&bytes](int storage, uint32_t width, uint32_t height) {
        std::string sgi = bytes.substr(0, 512);
        sgi[2] = char(storage);
        sgi[6] = char(width >> 8), sgi[7] = char(width & 0xFF);
        sgi[8] = char(height >> 8), sgi[9] = char(height & 0xFF);
        return sgi;
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"raw 60000 x 60000 in its 512-byte header", withSize(0, 60000, 60000)},
        {"run-length 8000 x 8000 without its row tables", withSize(1, 8000, 8000)},
        {"raw 8000 x 8000 without its rows", withSize(0, 8000, 8000)},
        {"raw rows one byte short", bytes.substr(0, bytes.size() - 1)},
        {"a header cut short", bytes.substr(0, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mFolder.Write("bad.sgi", c.bytes);
        EXPECT_FALSE(QFI_SgiPixelsFit(path.c_str()));
        const double cpuStart = testtools::ThreadCpuSeconds();
        EXPECT_EQ(QFI_DecodeFreeImage(FIF_SGI, path.c_str(), 0), nullptr);
        EXPECT_LT(testtools::ThreadCpuSeconds() - cpuStart, 0.3) << "processor seconds";
    }

    // An Amiga IFF header of 30000 x 30000 pixels with an empty body: 2.6 GB and 28 s in FreeImage.
    std::string iff = "FORM";
    // The outer length counts what follows it: the 4-byte type, a chunk header of 8 with its 20
    // bytes, and the empty body's header of 8.
    PutBig(iff, 4 + 8 + 20 + 8, 4);
    iff += "ILBMBMHD";
    PutBig(iff, 20, 4);
    PutBig(iff, 30000, 2), PutBig(iff, 30000, 2), PutBig(iff, 0, 4);
    // The chunk's 20 bytes are width, height and position (8), these 8, and the page size (4). The
    // first of these is 0x18, 24 bit planes.
    iff += std::string("\x18\x00\x00\x00\x00\x00\x01\x01", 8);
    PutBig(iff, 30000, 2), PutBig(iff, 30000, 2);
    iff += "BODY";
    PutBig(iff, 0, 4);
    const std::string path = mFolder.Write("big.iff", iff);
    ASSERT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_IFF);
    // Amiga IFF is kept away as a format, so the answer does not depend on the size. FreeImage's
    // recognition is asserted first to show that the refusal is needed.
    EXPECT_FALSE(QFI_FreeImageMayDecode(FIF_IFF, path.c_str()));
    EXPECT_EQ(QFImageWorld::World().SourceFromFile(path.c_str()), nullptr);
}

namespace {

// For values up to 65535; higher bits are dropped.
void PutLittle16(std::string& out, uint32_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}

// A GIF of a logical screen and one frame per given size, each a two-colour frame of one code.
std::string Gif(uint32_t screenWidth, uint32_t screenHeight, const std::vector<std::pair<int, int>>& frames)
{
    // Sizes are written as given and nothing ties a frame to the screen, so a test can make either
    // one too large by itself.
    std::string gif = "GIF89a";
    PutLittle16(gif, screenWidth), PutLittle16(gif, screenHeight);
    gif += std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xff\xff\xff", 6);
    gif += std::string("\x21\xf9\x04\x00\x00\x00\x00\x00", 8);  // a graphic control extension
    for (const auto& [width, height] : frames) {
        gif += std::string("\x2c\x00\x00\x00\x00", 5);
        PutLittle16(gif, uint32_t(width)), PutLittle16(gif, uint32_t(height));
        // The image data is the same for any frame size, so a frame adds 15 bytes to the file
        // whether it claims 4 x 4 or 40000 x 40000.
        gif += std::string("\x00\x02\x02\x44\x01\x00", 6);
    }
    return gif + "\x3b";
}

// The 82-byte GIF a fuzzer found: a logical screen of 10 x 6 whose one image descriptor names
// 65526 x 36608 pixels, behind an application extension.
std::string FuzzedGif()
{
    static const char kBase64[] =
        "R0lGODlhCgAGAAABACH/C0ltYWdlTWFnaWNrDWdhbW1hHTBNYWdpY2sNZ2FtbWEdMC40NTQ1NQAs"
        "AAACAPb/AI8CAAyMBgibsZ8eU7JBUwAAOw==";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    // Plain Base64 decoding: each digit adds 6 bits, and a byte leaves whenever 8 are waiting, so
    // four digits give three bytes. Bits already written are pushed out of the top of the 32-bit
    // word without harm.
    for (const char* c = kBase64; *c != '\0' && *c != '='; ++c) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // A digit's value is its position in the alphabet. This needs each character of the text
        // to occur there, as strchr would otherwise return null.
        bits = bits << 6 | uint32_t(std::strchr(digits, *c) - digits);
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back(char((bits >> count) & 0xFF));
        }
    }
    return out;
}

}  // namespace

// The counterpart of the test below: the checks for these formats must still let ordinary pictures
// through, or refusing everything would satisfy both.
TEST_F(HeaderCheckTest, PicturesOfReadersWithoutAHeaderModeStillDecode)
{
    std::vector<uint8_t> rgba(24 * 5 * 4, 255);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = uint8_t(i % 200);  // red varies, so every writer keeps a palette or colour
    const struct {
        const char* name;
        bool (*fits)(const char*);
        FREE_IMAGE_FORMAT format;
        std::vector<std::string> options;
        const char* prefix;
    } cases[] = {
        {"picture.gif", QFI_GifFramesFit, FIF_GIF, {}, ""},
        {"picture.wbmp", QFI_WbmpPixelsFit, FIF_WBMP, {"-monochrome"}, "WBMP:"},
        {"picture.mng", QFI_MngFramesFit, FIF_MNG, {}, "MNG:"},
        {"picture.j2k", QFI_Jpeg2000Fits, FIF_J2K, {"-alpha", "off"}, "J2K:"},
        {"picture.jp2", QFI_Jpeg2000Fits, FIF_JP2, {"-alpha", "off"}, "JP2:"},
    };
    for (const auto& c : cases) {
        const std::string path = FromRgba(rgba, 24, 5, c.name, c.options, c.prefix);
        // The type is asked of the program's own function, which takes the path, because WBMP can
        // only be told by its name. A wrong type here would make the decode below meaningless.
        ASSERT_EQ(QFI_FreeImageFileType(path.c_str()), c.format) << c.name;
        ASSERT_NO_FATAL_FAILURE(ExpectFitsAndDecodes(c.fits, c.format, path, 24u));
    }
    // Two frames, both checked.
    const std::string two = mFolder.Write("two.gif", Gif(4, 4, {{4, 4}, {2, 2}}));
    EXPECT_TRUE(QFI_GifFramesFit(two.c_str()));
}

// FreeImage's GIF, WBMP, MNG and JPEG 2000 readers read no header alone and allocate the picture
// their file names: such sizes are refused before decoding, on the facade's and the general
// loader's routes. The Macintosh picture, whose size only its drawing codes give, is not decoded.
TEST_F(HeaderCheckTest, PicturesBeyondTheLimitsOfReadersWithoutAHeaderModeAreRefused)
{
    std::string wbmp("\x00\x00", 2);
    // WBMP sizes use 7 bits a byte, with the top bit set while more follow: 83 d4 60 is 3 * 16384
    // + 84 * 128 + 96 = 60000.
    wbmp += std::string("\x83\xd4\x60\x83\xd4\x60", 6) + std::string(16, '\0');  // 60000 x 60000
    std::string mng("\x8aMNG\r\n\x1a\n", 8);
    // The MNG's own header says 8 x 8, so only the PNG inside can be the reason for the refusal. A
    // check that stopped at the outer size would let the file pass.
    PutBig(mng, 28, 4), mng += "MHDR", PutBig(mng, 8, 4), PutBig(mng, 8, 4), mng += std::string(24, '\0');
    PutBig(mng, 13, 4), mng += "IHDR", PutBig(mng, 60000, 4), PutBig(mng, 60000, 4);
    mng += std::string("\x08\x06\x00\x00\x00", 5) + std::string(4, '\0');
    std::string j2k("\xff\x4f\xff\x51\x00\x29\x00\x00", 8);
    // The picture's size is its extent minus its offset. The offsets are zero, so it is 60000 x
    // 60000, and the tile on the next line is just as large.
    PutBig(j2k, 60000, 4), PutBig(j2k, 60000, 4), PutBig(j2k, 0, 4), PutBig(j2k, 0, 4);
    PutBig(j2k, 60000, 4), PutBig(j2k, 60000, 4), PutBig(j2k, 0, 4), PutBig(j2k, 0, 4);
    j2k += std::string("\x00\x03\x07\x01\x01\x07\x01\x01\x07\x01\x01", 11);
    // The exact texts matter: comparing them shows that the size check refused the file. The WBMP
    // gets the other text because its 24 bytes cannot hold the pixels its header names.
    const std::string beyond = "a picture beyond the image limits";
    const std::string cut = "the file is too short for the pixels its header names: it is cut or damaged";
    const struct {
        const char* name;
        const char* file;  // a WBMP is known by its name alone
        std::string bytes;
        bool (*fits)(const char*);
        // A reference to one of the two strings above, which must therefore outlive the table.
        const std::string& why;
    } cases[] = {
        {"the fuzzed 82-byte GIF", "bad.gif", FuzzedGif(), QFI_GifFramesFit, beyond},
        {"a GIF's logical screen of 65535 x 65535", "bad.gif", Gif(65535, 65535, {{4, 4}}), QFI_GifFramesFit,
         beyond},
        {"a GIF's second frame of 40000 x 40000", "bad.gif", Gif(8, 8, {{8, 8}, {40000, 40000}}),
         QFI_GifFramesFit, beyond},
        {"a WBMP of 60000 x 60000 in 24 bytes", "bad.wbmp", wbmp, QFI_WbmpPixelsFit, cut},
        {"an MNG holding a PNG of 60000 x 60000", "bad.mng", mng, QFI_MngFramesFit, beyond},
        {"a JPEG 2000 code stream of 60000 x 60000", "bad.j2k", j2k, QFI_Jpeg2000Fits, beyond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mFolder.Write(c.file, c.bytes);
        // Asked here first, outside the child, so a failure of the check itself is reported
        // directly.
        EXPECT_FALSE(c.fits(path.c_str()));
        // In a child held to 1 GB of address space, through the decoder (refused for the check's
        // reason, not for memory it could not have), the facade and the general loader.
        const testtools::BoundedRun run = testtools::RunUnderAddressLimit(
            [&] {
                std::string why;
                FIBITMAP* bitmap =
                    QFI_DecodeFreeImage(QFI_FreeImageFileType(path.c_str()), path.c_str(), 0, &why);
                std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(path.c_str()));
                EzImage ez;
                return bitmap == nullptr && why == c.why && source == nullptr && ez.Load(path.c_str()) != 0
                           ? 0
                           : 1;
            },
            1ul << 30, 10);
        std::printf("%s: %.3f s, %ld kB at most\n", c.name, run.seconds, run.peakKb);
        // A child that crashed or was stopped has not exited by itself, and its status would then
        // mean nothing.
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        // The peak must stay below 64 MB, while the 3.6 billion pixels of a 60000 x 60000 picture
        // would need gigabytes. It is compared only where the address limit is in force.
        if (testtools::kAddressLimitApplies) {
            EXPECT_LT(run.peakKb, 64 * 1024);
        }
    }
    // A valid 8 x 8 picture is used on purpose: its refusal can only be due to the format, and the
    // reason given must say so instead of speaking of size.
    const std::string pict = FromRgba(std::vector<uint8_t>(8 * 8 * 4, 99), 8, 8, "picture.pict", {}, "PICT:");
    ASSERT_EQ(QFI_FreeImageFileType(pict.c_str()), FIF_PICT);
    std::string why;
    EXPECT_FALSE(QFI_FreeImageMayDecode(FIF_PICT, pict.c_str(), &why));
    EXPECT_EQ(why, "no reader knows its format");
}
