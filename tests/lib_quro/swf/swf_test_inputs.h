// Inputs the SWF tests make for themselves: small images written by our image plug-ins, MP3 files
// encoded by ffmpeg from a sine tone, and the raw tags of a written file read by a small reader of
// the tests' own (for the bytes the JSON dump only summarises).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace swftest {

// Alpha, red, green, blue of pixel (x, y) of the test images: a formula with every alpha kind.
void TestPixel(int x, int y, uint8_t argb[4]);
// A w × h image of TestPixel as JPEG (quality 90, alpha dropped) or PNG (alpha kept); false when
// it could not be written.
bool WriteTestImage(const std::string& path, int w, int h, bool jpeg);

// A sine tone of the length as MP3 (libmp3lame) at the rate and channel count, or with another
// codec (for example "mp2" or "pcm_s16le" with a "wav" container). False with the reason when ffmpeg
// or the encoder is missing or fails.
bool MakeAudio(const std::string& path, int rate, int channels, double seconds, std::string& why,
               const char* codec = "libmp3lame", const char* container = "mp3");

std::vector<uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A file's header fields and tags (code and body), nested sprite tags not split.
struct RawSwf {
    std::string signature;
    int version = 0;
    uint32_t length = 0;
    size_t fileBytes = 0;
    int32_t rect[4] = {};
    double rate = 0;
    int frames = 0;
    std::vector<std::pair<int, std::vector<uint8_t>>> tags;
    bool ok = false;  // the tags ran exactly to the end of the (inflated) data
};
RawSwf ReadRawSwf(const std::string& path);

}  // namespace swftest
