// BSound: the sound a timeline owns and drives. The engine brings no audio of its own: the
// operations are silent here and a host derives its own player. Plain data plus five operations.
#pragma once

#include <cstdint>
#include <string>

struct BTimeCode {
    int32_t frame = 0;
};

class BSound {
public:
    virtual ~BSound() = default;
    virtual void Start(int32_t) {}
    virtual void CueToFrame(int32_t, int32_t) {}
    virtual void Stop() {}
    // 1-based first and last frames of the range to play.
    virtual void PrepareRange(int32_t, int32_t) {}

    int32_t mLengthInFrames = 0;
    int64_t mSampleCount = 0;
    int32_t mSampleRate = 0;
    int32_t mFrameRate = 0;
    BTimeCode mStartTime;
    BTimeCode mEndTime;
    int32_t mStartFrame = 0;  // copy of the start time code's frame
    bool mMute = false;
    std::string mPath;
    bool mChanged = false;
};
