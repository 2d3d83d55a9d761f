// The movie source of this platform: decodes a movie file with FFmpeg (loaded on first use,
// rv_movieio/rv_ffmpeg.h) into the movie's pixmap, 0xAARRGGBB words with the picture's bottom row
// first. Frame n is the last picture whose time is at or before (n - 1) / frame rate seconds: the
// first picture for earlier times, the last one past the end. Decoding runs forward from the picture
// shown, seeking back to a key frame when the time goes backwards or jumps far ahead. Used under the
// movie's lock only.
#pragma once

#include "QEngine/QEVideoShaderNode.h"

#include <cstdint>
#include <memory>

class QEVideoShaderFFmpegMovie : public QEVideoShaderMovie {
public:
    // Opens the file at `file` (the resolved path); `name` is the movie's table name. Invalid on
    // any failure: no video stream, no decoder, a picture beyond the image readers' size cap.
    QEVideoShaderFFmpegMovie(const char* file, const char* name);
    ~QEVideoShaderFFmpegMovie() override;

    bool GotoFrame(int n) override;

    // Pictures converted into the pixmap so far.
    int64_t DecodedPictures() const { return mDecodedPictures; }
    // 30 x duration x num / den, truncated, at most INT32_MAX; 1 for a zero time base.
    static int32_t FrameCountOf(int64_t duration, int64_t timeBaseNum, int64_t timeBaseDen);

private:
    struct Decoder;
    std::unique_ptr<Decoder> mDecoder;
    int64_t mDecodedPictures = 0;
};
