/*
 * Makes and reads back the files the SWF tests need. TestPixel depends on nothing but the
 * coordinates, so a test can compute an expected colour without keeping the image WriteTestImage
 * wrote. MakeAudio leaves the encoding to ffmpeg and hands back a reason the caller can report.
 * ReadRawSwf takes its bytes from ReadBytes, inflates them if needed and cuts them into tags;
 * malformed data gives a result whose ok stays false, with the fields read up to that point.
 */
#include "tests/lib_quro/swf/swf_test_inputs.h"

#include "rv_base/rv_baseimage.h"
#include "rv_imageio/rv_jpegplugin.h"
#include "rv_imageio/rv_pngplugin.h"
#include "tests/common/run_tool.h"

#include <fstream>
#include <iterator>
#include <zlib.h>

namespace swftest {

// Example: pixel (1, 2) has alpha index (1 + 4) % 5 = 0, so 255, red 1 * 37 + 11 = 48, green 2 *
// 53 + 7 = 113 and blue 258 & 0xFF = 2.
void TestPixel(int x, int y, uint8_t argb[4])
{
    static const uint8_t kAlphas[5] = {255, 0, 128, 1, 200};
    argb[0] = kAlphas[(x + 2 * y) % 5];
    argb[1] = static_cast<uint8_t>(x * 37 + 11);
    argb[2] = static_cast<uint8_t>(y * 53 + 7);
    argb[3] = static_cast<uint8_t>((x * y * 29 + 200) & 0xFF);
}

bool WriteTestImage(const std::string& path, int w, int h, bool jpeg)
{
    RV_BaseImage image;
    if (image.Initialize(w, h, 32) != 0)
        return false;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            TestPixel(x, y, image.PixelPtr(x, y));
    }
    RV_image d;
    image.FillImage(&d);
    return jpeg ? JPEG_WriteImgFile(0, path.c_str(), &d, false, 90)
                : PNG_WriteImgFile(0, path.c_str(), &d, false, 0);
}

bool MakeAudio(const std::string& path, int rate, int channels, double seconds, std::string& why,
               const char* codec, const char* container)
{
    if (!testtools::HaveTool("ffmpeg")) {
        why = "ffmpeg is not installed (tools/install-deps)";
        return false;
    }
    // The name is looked up with a space on both sides, so that a longer encoder name such as
    // mp2fixed does not pass for mp2.
    const testtools::ToolResult encoders = testtools::RunTool({"ffmpeg", "-hide_banner", "-encoders"});
    if (encoders.out.find(std::string(" ") + codec + " ") == std::string::npos) {
        why = std::string("ffmpeg has no ") + codec + " encoder";
        return false;
    }
    const testtools::ToolResult r = testtools::RunTool(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds),
         "-ac", std::to_string(channels), "-c:a", codec, "-f", container, path},
        60);
    if (r.status != 0) {
        why = "ffmpeg failed: " + r.out;
        return false;
    }
    return true;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

RawSwf ReadRawSwf(const std::string& path)
{
    RawSwf out;
    const std::vector<uint8_t> file = ReadBytes(path);
    out.fileBytes = file.size();
    if (file.size() < 8)
        return out;
    out.signature.assign(file.begin(), file.begin() + 3);
    out.version = file[3];
    out.length = file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t(file[7]) << 24);
    std::vector<uint8_t> body(file.begin() + 8, file.end());
    if (out.signature == "CWS") {
        if (out.length < 8)
            return out;
        // The length field counts the 8 header bytes, which are not compressed, so they come off
        // the inflated size.
        std::vector<uint8_t> plain(out.length - 8);
        uLongf size = plain.size();
        if (uncompress(plain.data(), &size, body.data(), body.size()) != Z_OK || size != plain.size())
            return out;
        body = plain;
    }
    if (body.size() < 1)
        return out;
    size_t bit = 0;
    // Reads n bits, highest bit of a byte first, and moves the shared position on. Signed example:
    // 11110 is 30, and as its top bit is set it becomes 30 - 32 = -2.
    auto bits = [&](int n, bool sign) {
        int64_t v = 0;
        for (int i = 0; i < n; i++, bit++)
            v = (v << 1) | ((body[bit / 8] >> (7 - bit % 8)) & 1);
        if (sign && n > 0 && (v >> (n - 1)) & 1)
            v -= int64_t(1) << n;
        return static_cast<int32_t>(v);
    };
    const int n = bits(5, false);
    // The rectangle, the rate and the frame count must fit: n = 15 gives 65 bits, so 9 bytes, and
    // 4 more.
    if ((5 + 4 * n + 7) / 8 + 4 > static_cast<int>(body.size()))
        return out;
    for (int32_t& v : out.rect)
        v = bits(n, true);
    size_t at = (bit + 7) / 8;
    out.rate = (body[at] | (body[at + 1] << 8)) / 256.0;
    out.frames = body[at + 2] | (body[at + 3] << 8);
    at += 4;
    while (at + 2 <= body.size()) {
        // The upper ten bits are the code, the lower six the length: 0x0243 is code 9 with length
        // 3.
        const int code = (body[at] | (body[at + 1] << 8)) >> 6;
        size_t len = (body[at] | (body[at + 1] << 8)) & 0x3F;
        at += 2;
        if (len == 0x3F) {
            if (at + 4 > body.size())
                return out;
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

}  // namespace swftest
