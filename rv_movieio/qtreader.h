// QTReader: the movie back end that decodes the frames of one movie file into 32-bit images.
// Owns the demuxer, the decoder, the scaler and its offscreen picture (the bytes A, R, G, B).
//
// Open: demuxer -> video stream -> every packet's time (no decoding) -> frame count and rate
//       -> decoder and ARGB scaler
// ReadFrame(n): n modulo the count -> the decoded picture when it shows n already
//       -> decode on when n follows with no key frame between -> else seek to the key frame
//          before n and decode up to it -> scale into the picture -> copy by the image's depth
#pragma once

#include "rv_base/rv_baseimage.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct RV_image;

class QTReader {
public:
    QTReader();
    ~QTReader();
    QTReader(const QTReader&) = delete;
    QTReader& operator=(const QTReader&) = delete;

    // False when the file is no movie with a video stream the library decodes; Failure() then says
    // why when the file is a movie this reader refuses.
    bool Open(const char* path);
    // Why the last Open refused a movie it recognised; empty after a success or for a file that is no
    // movie.
    const std::string& Failure() const { return fFailure; }
    // Frame modulo the count, clamped to 0 .. count - 1, into image (4, 2 or 1 bytes per pixel, the
    // movie's size; other depths are left untouched).
    void ReadFrame(int frame, RV_image* image);
    void Close();

    int fWidth = 0;  // pixels
    int fHeight = 0;
    float fFps = -1.0f;  // frames per second, -1 until known
    int fCurFrame = -1;  // the frame the picture shows, -1 after opening
    int fNumFrames = 1;  // at least 1 once open

private:
    // Whether every video stream's announced frame size is one the image readers accept; Failure()
    // says why when not.
    bool FrameSizesAllowed();

    // Decodes until the frame showing fFrameTimes[index]; false when the stream ends before it.
    bool DecodeUpTo(int index);
    bool ReceiveFrame();
    void ScaleIntoPicture();

    AVFormatContext* fFormat = nullptr;  // owns
    AVCodecContext* fCodec = nullptr;    // owns
    AVFrame* fFrame = nullptr;           // owns: the last decoded frame
    AVPacket* fPacket = nullptr;         // owns
    SwsContext* fScaler = nullptr;       // owns
    int fStream = -1;
    RV_BaseImage fPicture;             // the offscreen picture, 32 bits, movie size
    std::vector<int64_t> fFrameTimes;  // presentation times in stream units, ascending
    std::string fFailure;
    std::vector<bool> fKeyFrames;  // per frame: decoding can start there
    int fDecoded = -1;             // the frame the decoder delivered last; -1 none or stale
    bool fDrained = false;         // the decoder reached the end: flush before reuse
};
