// BTimeCode: a point in time of an animation or movie, held at once as hours, minutes, seconds
// and frames at a whole-number frame rate, as an absolute frame number and as seconds. A plain
// value; the frame rate must be positive.
//
//   parts from frame F:     h = F / fph, m = F % fph / fpm, s = F % fpm / rate, f = F % rate
//                           (truncating, so a negative F gives parts that are zero or negative)
//   frame from seconds t:   (int)(rate * t + 0.5), truncated towards zero
//   seconds from parts:     (float)(h * 3600 + m * 60 + s) + f * secondsPerFrame
//   frame from parts:       h * fph + m * fpm + s * rate + f
#pragma once

#include <cstdint>

class BTimeCode {
public:
    BTimeCode(int h, int m, int s, int f, int rate);
    BTimeCode(double seconds, int rate);
    BTimeCode(const BTimeCode& other) = default;
    BTimeCode& operator=(const BTimeCode& other) = default;

    void SetByTimeCode(int h, int m, int s, int f, int rate);
    void SetByRealTimeAndFrameRate(double seconds, int rate);
    void ResetRealTime(double seconds);
    void ResetFrameRate(int rate);
    void SetByFrameNumber(int frame, int rate);
    void ResetFrameNumber(int frame);

    void TimeCode(int& h, int& m, int& s, int& f) const;
    // Writes "hh:mm:ss:ff", "mm:ss:ff" or "ss:ff" (leading zero parts left out, each number at
    // least two digits) into `out`, which holds at least 48 characters; returns the length.
    int AsString(char* out) const;

    int Hours() const { return mHours; }
    int Minutes() const { return mMinutes; }
    int Seconds() const { return mSeconds; }
    int Frames() const { return mFrames; }
    int FramesPerMinute() const { return mFramesPerMinute; }
    int FramesPerHour() const { return mFramesPerHour; }
    int FrameRate() const { return mFrameRate; }
    int FrameNumber() const { return mFrameNumber; }
    double RealTime() const { return mRealTime; }
    double SecondsPerFrame() const { return mSecondsPerFrame; }

    BTimeCode& operator+=(const BTimeCode& o);
    BTimeCode& operator-=(const BTimeCode& o);
    BTimeCode& operator*=(double x);
    BTimeCode& operator/=(double x);

private:
    void SetRate(int rate);
    void SplitFrameNumber();
    void DeriveFromParts();

    int32_t mHours;
    int32_t mMinutes;
    int32_t mSeconds;
    int32_t mFrames;           // frames within the second
    int32_t mFramesPerMinute;  // 60 x frame rate
    int32_t mFramesPerHour;    // 3,600 x frame rate
    int32_t mFrameRate;        // frames per second
    int32_t mFrameNumber;      // absolute frames from time 0
    double mRealTime;          // seconds from time 0
    double mSecondsPerFrame;   // 1 / frame rate
};

bool operator==(const BTimeCode& a, const BTimeCode& b);
bool operator!=(const BTimeCode& a, const BTimeCode& b);
BTimeCode Minimum(const BTimeCode& a, const BTimeCode& b);
BTimeCode Maximum(const BTimeCode& a, const BTimeCode& b);
BTimeCode operator-(const BTimeCode& a);
BTimeCode operator+(const BTimeCode& a, const BTimeCode& b);
BTimeCode operator-(const BTimeCode& a, const BTimeCode& b);
BTimeCode operator*(const BTimeCode& a, const BTimeCode& b);
BTimeCode operator*(const BTimeCode& a, double x);
BTimeCode operator*(double x, const BTimeCode& a);
BTimeCode operator/(const BTimeCode& a, double x);
