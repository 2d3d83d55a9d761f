#include "lib_quro/swf/swf_sound.h"

#include "lib_quro/swf/swf_internal.h"

#include <cstring>

namespace {

constexpr size_t kMaxMp3Bytes = size_t(256) << 20;

struct FrameHeader {
    bool mpeg1;
    int rate;
    bool stereo;
    size_t bytes;
};

// The frame header at b[at], if it is one of the layer III kinds SWF streams: MPEG 1, 2 or 2.5 at
// 44,100, 22,050 or 11,025 Hz, with a bitrate from the table (not free format).
bool ReadHeader(const std::vector<uint8_t>& b, size_t at, FrameHeader& h)
{
    if (at + 4 > b.size() || b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0)
        return false;
    const int version = (b[at + 1] >> 3) & 3;  // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    const int layer = (b[at + 1] >> 1) & 3;    // 1 layer III
    const int bitrateIndex = b[at + 2] >> 4;
    const int rateIndex = (b[at + 2] >> 2) & 3;
    const int padding = (b[at + 2] >> 1) & 1;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex != 0)
        return false;
    static const int kMpeg1Kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kMpeg2Kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    h.mpeg1 = version == 3;
    h.rate = version == 3 ? 44100 : (version == 2 ? 22050 : 11025);
    h.stereo = (b[at + 3] >> 6) != 3;
    const int kbps = h.mpeg1 ? kMpeg1Kbps[bitrateIndex] : kMpeg2Kbps[bitrateIndex];
    h.bytes = static_cast<size_t>((h.mpeg1 ? 144000 : 72000) * kbps / h.rate + padding);
    return true;
}

bool StartsWith(const std::vector<uint8_t>& b, size_t at, const char* text)
{
    const size_t n = std::strlen(text);
    return at + n <= b.size() && std::memcmp(b.data() + at, text, n) == 0;
}

// Whether the frame at b[at] is an encoder's information frame (Xing, Info or VBRI) rather than
// sound; *skip then holds the samples a decoder outputs before the first sound sample when a LAME
// tag gives the encoder delay (the delay plus the decoder's own 529), else 0.
bool InfoFrame(const std::vector<uint8_t>& b, size_t at, const FrameHeader& h, int* skip)
{
    *skip = 0;
    const size_t end = at + h.bytes;
    const bool crc = !(b[at + 1] & 1);
    const size_t sideInfo = h.mpeg1 ? (h.stereo ? 32 : 17) : (h.stereo ? 17 : 9);
    const size_t xing = at + 4 + (crc ? 2 : 0) + sideInfo;
    if (StartsWith(b, at + 4 + 32, "VBRI"))
        return true;
    if (!StartsWith(b, xing, "Xing") && !StartsWith(b, xing, "Info"))
        return false;
    // Flags: frame count, byte count, table of contents, quality; the LAME tag follows them.
    if (xing + 8 > end)
        return true;
    const uint32_t flags = b[xing + 7];
    const size_t lame = xing + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) +
                        ((flags & 8) ? 4 : 0);
    if (lame + 24 <= end &&
        (StartsWith(b, lame, "LAME") || StartsWith(b, lame, "Lavc") || StartsWith(b, lame, "Lavf"))) {
        const int delay = (b[lame + 21] << 4) | (b[lame + 22] >> 4);
        *skip = delay + 529;
    }
    return true;
}

}  // namespace

bool SWFi_ParseMp3(const std::vector<uint8_t>& b, SWFi_Mp3* out)
{
    size_t at = 0;
    // ID3v2 tags: a 10-byte header with a size of four 7-bit bytes, and a footer when flagged.
    while (StartsWith(b, at, "ID3")) {
        if (at + 10 > b.size())
            return false;
        uint32_t size = 0;
        for (int i = 6; i < 10; i++) {
            if (b[at + i] & 0x80)
                return false;
            size = (size << 7) | b[at + i];
        }
        at += 10 + size + ((b[at + 5] & 0x10) ? 10 : 0);
        if (at > b.size())
            return false;
    }
    SWFi_Mp3 mp3;
    FrameHeader first{};
    bool seenFrame = false;
    while (at < b.size()) {
        FrameHeader h;
        if (!ReadHeader(b, at, h)) {
            // Only an ID3v1 or APE tag may follow the frames.
            if ((StartsWith(b, at, "TAG") && b.size() - at == 128) || StartsWith(b, at, "APETAGEX"))
                break;
            return false;
        }
        if (at + h.bytes > b.size())
            return false;  // cut short
        if (!seenFrame) {
            seenFrame = true;
            first = h;
            int skip = 0;
            if (InfoFrame(b, at, h, &skip)) {
                mp3.skipSamples = skip;
                at += h.bytes;
                continue;
            }
        } else if (h.rate != first.rate || h.stereo != first.stereo) {
            return false;
        }
        if (out) {
            mp3.frameStarts.push_back(static_cast<uint32_t>(mp3.bytes.size()));
            mp3.bytes.insert(mp3.bytes.end(), b.begin() + at, b.begin() + at + h.bytes);
        } else {
            mp3.frameStarts.push_back(0);
        }
        at += h.bytes;
    }
    if (mp3.frameStarts.empty())
        return false;
    if (out) {
        mp3.frameStarts.push_back(static_cast<uint32_t>(mp3.bytes.size()));
        mp3.rate = first.rate;
        mp3.stereo = first.stereo;
        mp3.samplesPerFrame = first.mpeg1 ? 1152 : 576;
        *out = std::move(mp3);
    }
    return true;
}

bool SWFi_ReadMp3(const char* path, SWFi_Mp3& mp3)
{
    std::vector<uint8_t> file;
    return SWFi_ReadFile(path, kMaxMp3Bytes, file) && SWFi_ParseMp3(file, &mp3);
}

SWFSoundStream_s* newSWFSoundStreamFromPath(const char* path)
{
    std::vector<uint8_t> file;
    if (!SWFi_ReadFile(path, kMaxMp3Bytes, file) || !SWFi_ParseMp3(file, nullptr))
        return nullptr;
    auto* stream = new SWFSoundStream_s();
    stream->path = path;
    return stream;
}

void destroySWFSoundStream(SWFSoundStream_s* stream)
{
    delete stream;
}
