/*
 * Keeps a scene's current frame, frame count and loop range, plays the frames against a
 * millisecond clock, and holds the sound and output settings that go with them. Frame moves go
 * through SetCurrentFrame, which limits the frame, interpolates and marks changes; the calling
 * method then sends mFrameEventCode. Loop blocks while it runs PreLoop once and Step repeatedly
 * until Stop clears mPlaying. Playback time is measured from mPlaybackStartTime, which is placed
 * so that elapsed time multiplied by the rate gives the frame due. Sound lengths are kept in
 * frames, so a new rate means fitting the sound again.
 */
#include "QEngine/QEMovie.h"

#include "Base/BRect.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

QEMovie* gMovie = nullptr;

namespace {
uint32_t SteadyMilliseconds()
{
    using namespace std::chrono;
    // Cut to 32 bits, the count wraps after about 49.7 days; Step therefore checks for a clock
    // reading below the start time.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t ClampMs(double ms)
{
    // A start time computed to lie before the clock's zero would be negative, which an unsigned
    // value can't hold.
    return ms <= 0.0 ? 0u : static_cast<uint32_t>(ms);
}
}  // namespace

void QEFlashExportParms::CopyFrom(const QEFlashExportParms& other)
{
    mColorsUnset = other.mColorsUnset;
    // The count is limited to 0 to 256 before it bounds the colour copy below, so 300 copies 256
    // entries.
    mNumColors = std::min(std::max(other.mNumColors, 0), 256);
    mQuantizeOptions = other.mQuantizeOptions;
    mQuantizeFrame = other.mQuantizeFrame;
    mOverlapColors = other.mOverlapColors;
    mOuterLines = other.mOuterLines;
    mInnerLines = other.mInnerLines;
    mLineWidth = other.mLineWidth;
    mAutoPlay = other.mAutoPlay;
    mCustomColors = other.mCustomColors;
    // While the source's colours are unset, the colours already held here stay as they were.
    if (!mColorsUnset)
        std::copy(other.mColors, other.mColors + mNumColors, mColors);
}

QEMovie::QEMovie(QEScene* scene)
    : mLooping(false),
      mPlaying(false),
      mLoopMode(true),
      mNumbFrames(0),
      mLoopStart(0),
      mLoopEnd(0),
      mPlayStartFrame(0),
      mFrameEventCode(0),
      mFramesPerSecond(30),
      mOutputFramesPerSecond(30),
      mOutputStartFrame(0),
      mOutputEndFrame(0),
      mUseCustomOutputRate(0),
      mMovieName{},
      mRenderStyle(0),
      mOutputType(1),
      mBGMovie(nullptr),
      mBGMovieStartFrame(0),
      mBGMovieRate(0),
      mBGMovieLastFrame(0),
      mBGMovieOn(false),
      mBGMovieFile{},
      mPlaybackStartTime(0),
      mScene(scene),
      mCurrentFrame(0.0f),
      mInterpOnFrameChange(true),
      mFirstPassEndFrame(0),
      mMovieFlags(0),
      mRealTimePlayback(true),
      mSoundStartFrame(0),
      mAntiAlias(false),
      mMotionBlur(false),
      mMotionBlurAmount(0.5f),
      mOutputWidth(640),
      mOutputHeight(480),
      mViewWidth(0),
      mViewHeight(0),
      mResolution(1.0f),
      mSound(nullptr),
      mSoundFileName(nullptr),
      mClock(SteadyMilliseconds),
      mMeasuredRate(0.0f),
      mSteppedFrames(0)
{
    // The array was zeroed in the initialiser list and its last byte is never written here, so the
    // name stays terminated.
    std::strncpy(mMovieName, "Movie", sizeof mMovieName - 1);
    if (scene != nullptr) {
        BRect frame{};
        scene->GetViewFrame(&frame);
        mViewWidth = frame.right - frame.left;
        mViewHeight = frame.bottom - frame.top;
    }
}

QEMovie::~QEMovie()
{
    // The scene and the global are cleared only if they still point to this movie; a movie that
    // has since taken its place is left alone.
    if (mScene != nullptr && mScene->mMovie == this)
        mScene->mMovie = nullptr;
    if (gMovie == this)
        gMovie = nullptr;
    FreeBackgroundMovie();
    delete mSound;
    delete[] mSoundFileName;
}

void QEMovie::IMovie(int frameCount, long frameEventCode)
{
    // Sets the count directly, without the range adjustments and events of SetNumbFrames.
    mNumbFrames = frameCount;
    mFrameEventCode = static_cast<int32_t>(frameEventCode);
    gMovie = this;
    mBGMovie = nullptr;
    mBGMovieFile[0] = '\0';
    mOutputType = 1;
    mInterpOnFrameChange = true;
    mFirstPassEndFrame = 0;
    mMovieFlags = 0;
    mSound = nullptr;
}

void QEMovie::SendEvent(long code)
{
    if (mScene != nullptr)
        mScene->NotifyHandler(code);
}

uint32_t QEMovie::Now() const
{
    return mClock ? mClock() : SteadyMilliseconds();
}

void QEMovie::SetClock(Clock clock)
{
    // An empty clock restores the steady one. A replacement must move forward during playback,
    // since Step polls it until the next frame is due.
    mClock = clock ? std::move(clock) : Clock(SteadyMilliseconds);
}

// ---- frames --------------------------------------------------------------------------------------

void QEMovie::SetCurrentFrame(float frame, QEFrameChange setChanged, QEFrameInterpolation interpolate,
                              QEFrameMaterials updateMaterials)
{
    // Compared before the limits are applied: in a 30-frame movie standing at 29, a request for 29
    // is unchanged, but one for 100 counts as a change although it also ends at 29.
    const bool unchanged = frame == mCurrentFrame;
    // NaN fails every comparison, so it would pass both limits below.
    if (std::isnan(frame))
        frame = 0.0f;
    // The upper limit must come first: with no frames it gives -1, which the lower limit then
    // raises to 0.
    if (frame >= static_cast<float>(mNumbFrames))
        frame = static_cast<float>(mNumbFrames - 1);
    if (frame < 0.0f)
        frame = 0.0f;
    mCurrentFrame = frame;
    // Runs even when the frame is unchanged, so setting the same frame again recomputes it.
    // Fractions are dropped: 12.7 interpolates frame 12.
    if (interpolate == kFrameInterpolate)
        InterpolateFrame(static_cast<long>(mCurrentFrame));
    if (unchanged)
        return;
    if (updateMaterials == kFrameUpdateMaterials && mScene != nullptr && !gCustomRendered && !reDrawOff &&
        mScene->mQuenfelInterface != nullptr) {
        for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i)
            updateAnimatedMtlsActor(mScene->mActorList.NthItem(i), nullptr);
        for (int32_t i = 1; i <= mScene->mFigureList.Count(); ++i)
            updateAnimatedMtlsFigure(mScene->mFigureList.NthItem(i), nullptr);
    }
    if (setChanged == kFrameMarkChanged)
        MarkFrameChanged();
}

// Returns 0 when the count was changed, -1 when it is already the current one and -2 when it is
// below 1; nothing is altered in the last two cases.
int QEMovie::SetNumbFrames(int count, QEFrameCountNotice notice)
{
    if (count == mNumbFrames)
        return -1;
    if (count < 1)
        return -2;
    if (notice == kFrameCountWarnShrink && count < mNumbFrames)
        SendEvent(kEventWorkEnds);
    const int old = mNumbFrames;
    mNumbFrames = count;
    // A loop that ran to the old last frame keeps running to the last one: going from 30 to 60
    // frames moves its end from 29 to 59. A loop end set earlier stays unless it no longer fits.
    if (mLoopEnd == old - 1)
        mLoopEnd = count - 1;
    if (count <= mLoopStart)
        SetLoopStart(0);
    if (count <= mLoopEnd)
        SetLoopEnd(count - 1);
    if (static_cast<float>(count) <= mCurrentFrame)
        SetCurrentFrame(0.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    if (mScene != nullptr) {
        BDynamicArray<QEActor3D*>* actors = mScene->CreateAllActorList();
        if (actors != nullptr) {
            for (int32_t i = 1; i <= actors->Count(); ++i)
                ParmListSetInterpTotalFrames(actors->NthItem(i), count);
            // Only the list is freed here, not the actors in it.
            delete actors;
        }
    }
    if (mSound != nullptr) {
        // The sound ends at its own last frame or the movie's, whichever is earlier: 100 frames of
        // sound from frame 0 in a 60-frame movie end at 59.
        mSound->mEndTime.frame = std::min(std::min(mSound->mLengthInFrames, count) - 1,
                                          mSound->mStartTime.frame + mSound->mLengthInFrames - 1);
        mSound->mChanged = true;
    }
    SendEvent(kEventFrameCountChanged);
    if (mOutputStartFrame >= count)
        mOutputStartFrame = 0;
    // The output end moves to the new last frame even if it was set earlier and still fits.
    mOutputEndFrame = count - 1;
    return 0;
}

void QEMovie::GoToFirst()
{
    // Goes to the start of the loop range, whereas GoToLast goes to the movie's last frame and not
    // to the loop end.
    SetCurrentFrame(static_cast<float>(mLoopStart), kFrameMarkChanged, InterpolationSwitch(),
                    kFrameUpdateMaterials);
    SendEvent(mFrameEventCode);
}

void QEMovie::GoToLast()
{
    SetCurrentFrame(static_cast<float>(mNumbFrames - 1), kFrameMarkChanged, InterpolationSwitch(),
                    kFrameUpdateMaterials);
    SendEvent(mFrameEventCode);
}

void QEMovie::GoToFrame(int frame)
{
    // With redrawing off the change isn't marked and materials are left alone; otherwise the frame
    // is always interpolated, whatever InterpolationSwitch returns.
    if (reDrawOff)
        SetCurrentFrame(static_cast<float>(frame), kFrameUnchanged, InterpolationSwitch(),
                        kFrameKeepMaterials);
    else
        SetCurrentFrame(static_cast<float>(frame), kFrameMarkChanged, kFrameInterpolate,
                        kFrameUpdateMaterials);
    SendEvent(mFrameEventCode);
}

void QEMovie::NextFrame()
{
    // Cued before the move here but after it in PrevFrame, so both cue the lower of the two
    // frames: 10 to 11 and 11 to 10 each cue 10. During playback the sound is already running and
    // isn't cued.
    if (!mPlaying && mSound != nullptr)
        mSound->CueToFrame(static_cast<int32_t>(mCurrentFrame), 0);
    SetCurrentFrame(mCurrentFrame + 1.0f, kFrameUnchanged, InterpolationSwitch(), kFrameUpdateMaterials);
    SendEvent(mFrameEventCode);
}

void QEMovie::PrevFrame()
{
    SetCurrentFrame(mCurrentFrame - 1.0f, kFrameUnchanged, InterpolationSwitch(), kFrameUpdateMaterials);
    if (!mPlaying && mSound != nullptr)
        mSound->CueToFrame(static_cast<int32_t>(mCurrentFrame), 0);
    SendEvent(mFrameEventCode);
}

// ---- playback ------------------------------------------------------------------------------------

int QEMovie::SoundLastFrame() const
{
    // The earlier of the set end and the last frame that has samples: start 10, length 50 and end
    // 80 give 59. mSound must not be null.
    return std::min(mSound->mEndTime.frame, mSound->mStartTime.frame + mSound->mLengthInFrames - 1);
}

void QEMovie::PreLoop()
{
    if (mScene == nullptr)
        return;
    mPlaying = true;
    mLooping = mLoopMode;
    // Taken before the jump to the loop range, so Stop can return to the frame the user was on
    // even if it lay outside the range.
    mPlayStartFrame = static_cast<int32_t>(mCurrentFrame);
    if (mPlayStartFrame < mLoopStart || mPlayStartFrame > mLoopEnd)
        GoToFirst();
    // The frame that completes one full round: the loop end when starting at the loop start, else
    // the frame before the current one. Starting at 12, the round closes at 11 after the wrap.
    if (mLooping)
        mFirstPassEndFrame =
            mCurrentFrame <= mLoopStart ? mLoopEnd : static_cast<int32_t>(mCurrentFrame - 1.0f);
    // Moves the start back by the time the current frame stands for, so playback goes on from
    // there: frame 15 at 30 fps puts it 500 ms before now. A rate of 0 means untimed playback.
    if (mFramesPerSecond != 0)
        mPlaybackStartTime = ClampMs(static_cast<double>(Now()) + mCurrentFrame * -1000.0 / mFramesPerSecond);
    mSteppedFrames = 0;
    if (mSound != nullptr) {
        const int s = static_cast<int>(std::max(static_cast<float>(mSound->mStartTime.frame), mCurrentFrame));
        mSoundStartFrame = std::max(mLoopStart, s);
        // If the sound is over before the current frame, it is set up to begin with the next pass.
        if (SoundLastFrame() < mSoundStartFrame)
            mSoundStartFrame = std::max(mLoopStart, mSound->mStartTime.frame);
        const int last = std::min(mLoopEnd, SoundLastFrame());
        mSound->PrepareRange(mSoundStartFrame + 1, last + 1);
    }
}

void QEMovie::Step()
{
    float next = 0.0f;
    double remainder = 0.0;
    uint32_t now = 0;
    if (mFramesPerSecond == 0) {
        next = mCurrentFrame + 1.0f;
    } else if (mRealTimePlayback) {
        // Polls until a later frame is due, and skips frames when drawing is slow: at frame 10
        // with 510 ms elapsed and 30 fps, f is 15.3, so next is 15 and remainder 0.3.
        do {
            now = Now();
            // Without this, a clock reading below the start would make the unsigned difference
            // huge.
            if (now < mPlaybackStartTime)
                mPlaybackStartTime = now;
            const double f = static_cast<double>(now - mPlaybackStartTime) * mFramesPerSecond / 1000.0;
            next = static_cast<float>(std::max(0.0, std::trunc(f)));
            remainder = f - next;
        } while (next <= mCurrentFrame && mPlaying);
    } else {
        // Waits for the same due time but then advances exactly one frame, so slow drawing
        // stretches playback instead of skipping.
        for (;;) {
            now = Now();
            if (now < mPlaybackStartTime) {
                mPlaybackStartTime = now;
                break;
            }
            const double f = static_cast<double>(now - mPlaybackStartTime) * mFramesPerSecond / 1000.0;
            if (f > mCurrentFrame || !mPlaying)
                break;
        }
        next = mCurrentFrame + 1.0f;
    }
    // True only for the step that crosses the sound's first frame, even if it jumps over it: first
    // frame 5, current 3, next 6 starts the sound.
    if (mSound != nullptr && mCurrentFrame <= mSoundStartFrame && mSoundStartFrame < next)
        mSound->Start(0);
    if (!mLooping) {
        mInterpOnFrameChange = true;
        // Tested after the wait and before moving, so the last frame stays up for its full time
        // before Stop returns to the starting frame.
        if (mCurrentFrame >= mLoopEnd) {
            Stop(true);
            return;
        }
        SetCurrentFrame(next, kFrameMarkChanged, InterpolationSwitch(), kFrameUpdateMaterials);
        SendEvent(mFrameEventCode);
        return;
    }
    if (mCurrentFrame < mLoopEnd) {
        ++mSteppedFrames;
        SetCurrentFrame(next, kFrameMarkChanged, InterpolationSwitch(), kFrameUpdateMaterials);
    } else {
        if (mSound != nullptr) {
            // The next pass needs the sound from its first frame in the loop again, wherever this
            // pass began.
            mSound->Stop();
            mSoundStartFrame = std::max(mLoopStart, mSound->mStartTime.frame);
            mSound->PrepareRange(mSoundStartFrame + 1, std::min(mLoopEnd, SoundLastFrame()) + 1);
        }
        if (mSteppedFrames != 0) {
            // Whole milliseconds: 1000 ms over 29 steps give 34, and so about 29.4 frames per
            // second.
            const uint32_t msPerFrame = (now - mPlaybackStartTime) / mSteppedFrames;
            if (msPerFrame > 0)
                mMeasuredRate = 1000.0f / static_cast<float>(msPerFrame);
        }
        if (mFramesPerSecond == 0) {
            mPlaybackStartTime = Now();
        } else {
            // Time already spent past the loop end is carried over. With loop 0 to 29 at 30 fps,
            // current 29 and next 31, one frame of overshoot plus the fraction is subtracted from
            // now, which matches frame 1 being shown below.
            const double back = remainder * 1000.0 / mFramesPerSecond +
                                (mLoopStart + next - mCurrentFrame - 1.0) * 1000.0 / mFramesPerSecond;
            mPlaybackStartTime = ClampMs(static_cast<double>(now) - back);
        }
        mSteppedFrames = 0;
        float frame = std::trunc(next - mCurrentFrame - 1.0f + mLoopStart);
        // An overshoot longer than the loop itself begins again at the loop start.
        if (frame > mLoopEnd)
            frame = static_cast<float>(mLoopStart);
        SetCurrentFrame(frame, kFrameMarkChanged, InterpolationSwitch(), kFrameUpdateMaterials);
        // If the wrap landed beyond the sound's first frame, the crossing test at the next step
        // can't succeed, so the sound is started here. Landing exactly on that frame is left to
        // that test.
        if (mSound != nullptr && mSoundStartFrame < mCurrentFrame)
            mSound->Start(0);
    }
    SendEvent(mFrameEventCode);
    // Needs an exact match, so a round that skips this frame leaves the flag on, and the test gets
    // another chance in the next round.
    if (mCurrentFrame == static_cast<float>(mFirstPassEndFrame))
        mInterpOnFrameChange = false;
}

void QEMovie::Loop()
{
    PreLoop();
    gTrackingOn = 1;
    // Runs on the caller's thread; a looping movie ends only when something reached from Step,
    // such as an event handler, calls Stop.
    while (mPlaying)
        Step();
    gTrackingOn = 0;
    SendEvent(kEventSceneChanged);
}

void QEMovie::Stop(unsigned char returnToStart)
{
    mPlaying = false;
    mLooping = false;
    // Playback may have switched this off after the first round, so it is restored for normal
    // frame changes.
    mInterpOnFrameChange = true;
    if (mSound != nullptr)
        mSound->Stop();
    if (returnToStart)
        SetCurrentFrame(static_cast<float>(mPlayStartFrame), kFrameMarkChanged, kFrameInterpolate,
                        kFrameUpdateMaterials);
}

// ---- rate and sound ------------------------------------------------------------------------------

namespace {
void FitSoundToRate(BSound* sound, int fps)
{
    sound->mFrameRate = fps;
    // Rounded up so that a partly filled last frame counts: at 30 fps and 44100 samples per
    // second, 66150 samples make 45 frames and 66151 make 46. A sample rate of 0 gives length 0
    // rather than a division by zero.
    sound->mLengthInFrames = sound->mSampleRate != 0
                                 ? static_cast<int32_t>(std::ceil(static_cast<double>(fps) *
                                                                  sound->mSampleCount / sound->mSampleRate))
                                 : 0;
    sound->mChanged = true;
}
}  // namespace

void QEMovie::SetFramesPerSecond(int fps)
{
    // A rate of 0 is accepted here and makes Step advance without waiting.
    mFramesPerSecond = fps;
    if (mScene != nullptr)
        mScene->mFlags |= kSceneParmsChanged;
    if (mSound != nullptr)
        FitSoundToRate(mSound, fps);
}

void QEMovie::SetSound(BSound* sound)
{
    // Null is ignored and doesn't remove the sound; ClearSound does that. Otherwise the movie
    // takes ownership and deletes the sound it held, unless it is the same object.
    if (sound == nullptr)
        return;
    if (sound != mSound)
        delete mSound;
    mSound = sound;
    // Must come before the end frame is worked out, because it sets mLengthInFrames.
    FitSoundToRate(sound, mFramesPerSecond);
    sound->mStartTime.frame = 0;
    sound->mStartFrame = 0;
    sound->mEndTime.frame = std::min(sound->mStartTime.frame + sound->mLengthInFrames - 1,
                                     std::min(sound->mLengthInFrames, mNumbFrames) - 1);
    sound->mChanged = true;
}

void QEMovie::ClearSound()
{
    delete mSound;
    mSound = nullptr;
}

void QEMovie::SetSoundFileName(const char* name)
{
    delete[] mSoundFileName;
    mSoundFileName = nullptr;
    if (name != nullptr) {
        const size_t n = std::strlen(name);
        mSoundFileName = new char[n + 1];
        std::memcpy(mSoundFileName, name, n + 1);
    }
}

// ---- output --------------------------------------------------------------------------------------

int QEMovie::OutputWidth() const
{
    // A resolution of 0 selects the view size taken when the movie was made; otherwise it scales,
    // so 640 at 0.5 gives 320.
    return mResolution != 0.0f ? static_cast<int>(mOutputWidth * mResolution) : mViewWidth;
}

int QEMovie::OutputHeight() const
{
    return mResolution != 0.0f ? static_cast<int>(mOutputHeight * mResolution) : mViewHeight;
}

QEFlashExportParms* QEMovie::GetFlashParms(QEFlashExportParms* dest)
{
    // Null returns the movie's own settings, so changes through that pointer take effect directly;
    // any other destination receives a copy.
    if (dest == nullptr || dest == &mFlashParms)
        return &mFlashParms;
    dest->CopyFrom(mFlashParms);
    return dest;
}

void QEMovie::SetFlashParms(QEFlashExportParms* src)
{
    if (src == nullptr || src == &mFlashParms)
        return;
    mFlashParms.CopyFrom(*src);
}

void QEMovie::FreeBackgroundMovie()
{
    mBGMovieOn = false;
    // The pointer is only dropped, nothing is deleted.
    mBGMovie = nullptr;
    mBGMovieFile[0] = '\0';
}

int QEMovie::MovieTime() const
{
    if (mCurrentFrame < mBGMovieStartFrame || mFramesPerSecond == 0)
        return 0;
    // Converts frames to the background movie's time units, limited to its last one: at frame 45
    // with start 15, 30 fps and rate 600, one second has passed and the result is at most 600.
    return std::min(mBGMovieLastFrame,
                    static_cast<int>(mBGMovieRate * (mCurrentFrame - mBGMovieStartFrame) / mFramesPerSecond));
}

// ---- free functions ------------------------------------------------------------------------------

void CalcTimeCode(int fps, int frame, long* hours, long* minutes, long* seconds, long* frames)
{
    long h = 0, m = 0, s = 0, f = 0;
    // A rate of 0 or less gives all zeros. At 30 fps, frame 111695 is 1 hour with 3695 left, then
    // 2 minutes with 95 left, then 3 seconds and 5 frames.
    if (fps > 0) {
        const long hour = static_cast<long>(fps) * 3600;
        const long minute = static_cast<long>(fps) * 60;
        h = frame / hour;
        const long r = frame % hour;
        m = r / minute;
        const long r2 = r % minute;
        s = r2 / fps;
        f = r2 % fps;
    }
    if (hours)
        *hours = h;
    if (minutes)
        *minutes = m;
    if (seconds)
        *seconds = s;
    if (frames)
        *frames = f;
}

void CalcMovieBox(Rect* frame, Rect* box)
{
    if (frame == nullptr || box == nullptr)
        return;
    // On entry only the proportions of box matter; on return it is the largest rectangle of that
    // shape centred in frame. A height of 0 counts as a ratio of 1.
    const int fw = frame->right - frame->left;
    const int fh = frame->bottom - frame->top;
    const int bw = box->right - box->left;
    const int bh = box->bottom - box->top;
    const double a = fh != 0 ? static_cast<double>(fw) / fh : 1.0;
    const double b = bh != 0 ? static_cast<double>(bw) / bh : 1.0;
    if (a <= b) {
        // The box is the wider shape, so it takes the full width: 16 by 9 in a 640 by 480 frame
        // gives height 360, with top 60 and bottom 420.
        const int h = b != 0.0 ? static_cast<int>(fw / b + 0.49) : fh;
        box->top = static_cast<int16_t>((fh - h) * 0.5 + frame->top);
        box->bottom = static_cast<int16_t>(box->top + h);
        box->left = frame->left;
        box->right = static_cast<int16_t>(frame->left + fw);
    } else {
        box->top = frame->top;
        box->bottom = static_cast<int16_t>(frame->top + fh);
        // The box is the narrower shape, so it takes the full height: a square in 640 by 480 gives
        // width 480, from 80 to 560.
        const int w = static_cast<int>(b * fh + 0.49);
        box->left = static_cast<int16_t>((fw - w) * 0.5 + frame->left);
        box->right = static_cast<int16_t>(box->left + w);
    }
}
