/*
 * Keeps one time in three forms: parts, frame number and seconds. Each setter takes one form as
 * the source and derives the other two, after SetRate has refreshed the factors they need.
 * Arithmetic between time codes works on the seconds and gives the result the left operand's rate.
 */
#include "Base/BTimeCode.h"

#include <cstdio>

namespace {

// The integer part of v, towards zero, held in the 32-bit range.
int32_t Truncate32(double v)
{
    // Written with a negation so that NaN, which fails every comparison, also lands here and
    // becomes 0. Converting a double outside the int32_t range would be undefined.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

}  // namespace

BTimeCode::BTimeCode(int h, int m, int s, int f, int rate)
{
    SetByTimeCode(h, m, s, f, rate);
}

BTimeCode::BTimeCode(double seconds, int rate)
{
    SetByRealTimeAndFrameRate(seconds, rate);
}

void BTimeCode::SetRate(int rate)
{
    mFrameRate = rate;
    // Multiplied in 64 bits, so a large rate cannot overflow the signed product before it is
    // narrowed.
    mFramesPerMinute = static_cast<int32_t>(60 * static_cast<int64_t>(rate));
    mFramesPerHour = static_cast<int32_t>(3600 * static_cast<int64_t>(rate));
    mSecondsPerFrame = 1.0 / rate;
}

// A rate of 0 (a caller error) gives zero parts instead of a division by zero.
void BTimeCode::SplitFrameNumber()
{
    if (mFrameRate == 0) {
        mHours = mMinutes = mSeconds = mFrames = 0;
        return;
    }
    // At rate 30, frame 110000 is 1 hour (108000), 1 minute (1800), 6 seconds (180) and 20 frames.
    // Each remainder feeds the next smaller unit.
    int32_t r = mFrameNumber;
    mHours = r / mFramesPerHour;
    r %= mFramesPerHour;
    mMinutes = r / mFramesPerMinute;
    r %= mFramesPerMinute;
    mSeconds = r / mFrameRate;
    mFrames = r % mFrameRate;
}

void BTimeCode::DeriveFromParts()
{
    // The parts are used as given and not carried over: 90 seconds at rate 30 give frame 2700,
    // while Seconds() still answers 90.
    int64_t frame = static_cast<int64_t>(mHours) * mFramesPerHour +
                    static_cast<int64_t>(mMinutes) * mFramesPerMinute +
                    static_cast<int64_t>(mSeconds) * mFrameRate + mFrames;
    mFrameNumber = static_cast<int32_t>(frame);
    int64_t whole = static_cast<int64_t>(mHours) * 3600 + static_cast<int64_t>(mMinutes) * 60 + mSeconds;
    // Whole seconds pass through a float, which is exact up to 16777216 seconds, about 4660 hours.
    float wholeSeconds = static_cast<float>(whole);
    mRealTime = static_cast<double>(wholeSeconds) + mFrames * mSecondsPerFrame;
}

void BTimeCode::SetByTimeCode(int h, int m, int s, int f, int rate)
{
    SetRate(rate);
    mHours = h;
    mMinutes = m;
    mSeconds = s;
    mFrames = f;
    DeriveFromParts();
}

void BTimeCode::SetByRealTimeAndFrameRate(double seconds, int rate)
{
    SetRate(rate);
    ResetRealTime(seconds);
}

void BTimeCode::ResetRealTime(double seconds)
{
    mRealTime = seconds;
    // Adding 0.5 picks the nearest frame: 1.99 s at rate 30 is 59.7, and 60.2 truncates to 60.
    // mRealTime keeps 1.99 and is not moved to the frame.
    mFrameNumber = Truncate32(mFrameRate * seconds + 0.5);
    SplitFrameNumber();
}

void BTimeCode::ResetFrameRate(int rate)
{
    SetRate(rate);
    // The seconds stay and the frame number follows the new rate: 2 s go from frame 60 at rate 30
    // to frame 48 at rate 24.
    ResetRealTime(mRealTime);
}

void BTimeCode::SetByFrameNumber(int frame, int rate)
{
    SetRate(rate);
    ResetFrameNumber(frame);
}

void BTimeCode::ResetFrameNumber(int frame)
{
    mFrameNumber = frame;
    mRealTime = static_cast<double>(frame) / mFrameRate;
    SplitFrameNumber();
}

void BTimeCode::TimeCode(int& h, int& m, int& s, int& f) const
{
    h = mHours;
    m = mMinutes;
    s = mSeconds;
    f = mFrames;
}

int BTimeCode::AsString(char* out) const
{
    if (!out)
        return 0;
    // Room for the longest case: four numbers of up to 11 characters, three colons and the
    // terminator make 48.
    const size_t kRoom = 48;
    // Only leading zero parts are dropped; with an hour present zero minutes are printed, as in
    // "01:00:07:12".
    if (mHours != 0)
        return std::snprintf(out, kRoom, "%02d:%02d:%02d:%02d", mHours, mMinutes, mSeconds, mFrames);
    if (mMinutes != 0)
        return std::snprintf(out, kRoom, "%02d:%02d:%02d", mMinutes, mSeconds, mFrames);
    return std::snprintf(out, kRoom, "%02d:%02d", mSeconds, mFrames);
}

BTimeCode& BTimeCode::operator+=(const BTimeCode& o)
{
    // Seconds do not depend on the rate, so both sides may differ: 1 s at rate 24 plus 0.5 s at
    // rate 30 is frame 36 at rate 24.
    ResetRealTime(mRealTime + o.mRealTime);
    return *this;
}

BTimeCode& BTimeCode::operator-=(const BTimeCode& o)
{
    ResetRealTime(mRealTime - o.mRealTime);
    return *this;
}

BTimeCode& BTimeCode::operator*=(double x)
{
    ResetRealTime(mRealTime * x);
    return *this;
}

BTimeCode& BTimeCode::operator/=(double x)
{
    ResetRealTime(mRealTime / x);
    return *this;
}

bool operator==(const BTimeCode& a, const BTimeCode& b)
{
    // Compares the exact doubles and ignores the rate, so frame 24 at rate 24 equals frame 30 at
    // rate 30.
    return a.RealTime() == b.RealTime();
}

bool operator!=(const BTimeCode& a, const BTimeCode& b)
{
    return !(a == b);
}

BTimeCode Minimum(const BTimeCode& a, const BTimeCode& b)
{
    // On a tie b is returned, here and in Maximum, which shows when the two rates differ.
    return a.RealTime() < b.RealTime() ? a : b;
}

BTimeCode Maximum(const BTimeCode& a, const BTimeCode& b)
{
    return a.RealTime() > b.RealTime() ? a : b;
}

BTimeCode operator-(const BTimeCode& a)
{
    // Negates the parts, not the seconds, so the result falls on a whole frame: 1.99 s at rate 30
    // holds the parts of frame 60 and becomes -2 s.
    return BTimeCode(-a.Hours(), -a.Minutes(), -a.Seconds(), -a.Frames(), a.FrameRate());
}

BTimeCode operator+(const BTimeCode& a, const BTimeCode& b)
{
    return BTimeCode(a.RealTime() + b.RealTime(), a.FrameRate());
}

BTimeCode operator-(const BTimeCode& a, const BTimeCode& b)
{
    return BTimeCode(a.RealTime() - b.RealTime(), a.FrameRate());
}

BTimeCode operator*(const BTimeCode& a, const BTimeCode& b)
{
    return BTimeCode(a.RealTime() * b.RealTime(), a.FrameRate());
}

BTimeCode operator*(const BTimeCode& a, double x)
{
    return BTimeCode(a.RealTime() * x, a.FrameRate());
}

BTimeCode operator*(double x, const BTimeCode& a)
{
    return BTimeCode(a.RealTime() * x, a.FrameRate());
}

BTimeCode operator/(const BTimeCode& a, double x)
{
    return BTimeCode(a.RealTime() / x, a.FrameRate());
}
