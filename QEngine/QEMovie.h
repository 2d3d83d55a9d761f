// QEMovie: the timeline of one 3D scene: frame count, a float current frame, the loop range,
// playback against a millisecond clock, output settings and an optional sound (owned). The scene
// owns its timeline; the timeline initialised last is gMovie, which interpolators ask for the
// current frame and the frame count. Moving the frame only stores it: channels evaluate
// themselves when asked.
#pragma once

#include <cstdint>
#include <functional>

class BFile;
class BSound;
class QEActor3D;
class QEInterp;
class QEScene;

// A Mac rectangle.
struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

class QEFlashExportParms {
public:
    virtual ~QEFlashExportParms() = default;
    // The "flashInfo" sub-block; failed writes are ignored. The status of the last write.
    virtual int WriteData(BFile* file);
    // Every field; the colours only up to the count and only when read from a file.
    void CopyFrom(const QEFlashExportParms& other);

    bool mColorsUnset = true;
    int32_t mNumColors = 4;
    int32_t mQuantizeOptions = 1;  // 1 one frame, 2 all frames
    int32_t mQuantizeFrame = 1;
    bool mOverlapColors = true;
    bool mOuterLines = true;
    bool mInnerLines = false;
    float mLineWidth = 1.0f;
    bool mAutoPlay = true;
    bool mCustomColors = false;
    uint32_t mColors[256] = {};  // 0x00RRGGBB
};

// SetCurrentFrame's switches, a type each, so that neither a literal nor a swapped pair compiles.
enum class QEFrameChange : unsigned char { kUnchanged, kMarkChanged };
enum class QEFrameInterpolation : unsigned char { kNone, kInterpolate };
enum class QEFrameMaterials : unsigned char { kKeep, kUpdate };
constexpr QEFrameChange kFrameUnchanged = QEFrameChange::kUnchanged;
constexpr QEFrameChange kFrameMarkChanged = QEFrameChange::kMarkChanged;
constexpr QEFrameInterpolation kFrameNoInterpolation = QEFrameInterpolation::kNone;
constexpr QEFrameInterpolation kFrameInterpolate = QEFrameInterpolation::kInterpolate;
constexpr QEFrameMaterials kFrameKeepMaterials = QEFrameMaterials::kKeep;
constexpr QEFrameMaterials kFrameUpdateMaterials = QEFrameMaterials::kUpdate;
// SetNumbFrames's switch: whether a count below the current one tells the host (kEventWorkEnds).
enum class QEFrameCountNotice : unsigned char { kQuiet, kWarnShrink };
constexpr QEFrameCountNotice kFrameCountQuiet = QEFrameCountNotice::kQuiet;
constexpr QEFrameCountNotice kFrameCountWarnShrink = QEFrameCountNotice::kWarnShrink;

class QEMovie {
public:
    // Milliseconds of a monotonic clock; steady_clock unless a test installs its own.
    typedef std::function<uint32_t()> Clock;

    explicit QEMovie(QEScene* scene);
    virtual ~QEMovie();
    QEMovie(const QEMovie&) = delete;
    QEMovie& operator=(const QEMovie&) = delete;

    // Makes this timeline gMovie.
    void IMovie(int frameCount, long frameEventCode);

    // Clamped into 0 .. count - 1. Its three switches, in their order (kFrame... below): mark the
    // timeline's frame changed, interpolate the frame's channels, update the animated materials.
    // A frame equal to the current one only interpolates.
    virtual void SetCurrentFrame(float frame, QEFrameChange setChanged, QEFrameInterpolation interpolate,
                                 QEFrameMaterials updateMaterials);
    virtual void SetLoopStart(int frame) { mLoopStart = frame; }
    virtual void SetLoopEnd(int frame) { mLoopEnd = frame; }
    // 0; -1 unchanged count, -2 count below 1, -5 allocation failure.
    virtual int SetNumbFrames(int count, QEFrameCountNotice notice);
    virtual float GetCurrentFrame() const { return mCurrentFrame; }
    virtual int GetNumbFrames() const { return mNumbFrames; }
    virtual void AddFrame() {}
    virtual int GetEndFrame() const { return mNumbFrames - 1; }
    // Plays until stopped, or until the loop end without looping.
    virtual void Loop();
    virtual void Stop(unsigned char returnToStart);
    virtual void NextFrame();
    virtual void PrevFrame();
    virtual void GoToFirst();
    virtual void GoToLast();
    virtual void GoToFrame(int frame);
    // One displayed frame of the running playback.
    virtual void Step();
    virtual void ShowControls(unsigned char) {}
    virtual void InterpolateFrame(long) {}
    virtual void SetInterpOn(unsigned char on) { mInterpOnFrameChange = on != 0; }
    // The interpolation switch a frame change takes from SetInterpOn.
    QEFrameInterpolation InterpolationSwitch() const
    {
        return mInterpOnFrameChange ? kFrameInterpolate : kFrameNoInterpolation;
    }
    virtual void SetOutputType(long type) { mOutputType = static_cast<int32_t>(type); }
    virtual void SetSound(BSound* sound);
    virtual void ClearSound();

    void PreLoop();
    void MarkFrameChanged() { mMovieFlags |= 0x1u; }
    bool CheckFrameChanged() const { return (mMovieFlags & 0x1u) != 0; }
    void ClearFrameChanged() { mMovieFlags &= ~0x1u; }
    void MarkClean() { mMovieFlags &= ~0x1u; }
    void SetFramesPerSecond(int fps);
    int GetFramesPerSecond() const { return mFramesPerSecond; }
    void SetSoundFileName(const char* name);
    const char* GetSoundFileName() const { return mSoundFileName; }
    BSound* GetSound() const { return mSound; }
    int OutputWidth() const;
    int OutputHeight() const;
    int OutputWidthWithoutResolution() const { return mOutputWidth; }
    int OutputHeightWithoutResolution() const { return mOutputHeight; }
    QEFlashExportParms* GetFlashParms(QEFlashExportParms* dest);
    void SetFlashParms(QEFlashExportParms* src);
    bool LoadBGMovieFromFullPath(const char*) { return true; }
    void DrawBackgroundMovieFrame(void*) {}
    void FreeBackgroundMovie();
    int MovieTime() const;
    void SetClock(Clock clock);
    // Frames per second measured over the last loop pass; 0 before one.
    float MeasuredRate() const { return mMeasuredRate; }

    // ---- keys of many channels (QEMovieKeys.cpp): the selected actor's channels and, with
    // includeFigure, first those of the scene's current figure; the *All forms the whole scene ----
    // The nearest key after the current frame; the current frame when there is none.
    int GetNextKey(unsigned char includeFigure);
    // The nearest key before it; 0 when there is none or no actor is selected.
    int GetPrevKey(unsigned char includeFigure);
    int GetNextKeyAll();
    int GetPrevKeyAll();
    // To the next key, or to frame 0 after the last.
    void NextKey(unsigned char includeFigure);
    void NextKeyAll();
    // To the previous key, or from frame 0 to the last key.
    void PrevKey(unsigned char includeFigure);
    // The keys around the current frame; the outputs are untouched without a selected actor.
    void GetCurrentKeyRange(unsigned char includeFigure, int* prev, int* next);
    // The selected actor's first channel's interpolator; null when none.
    QEInterp* GetCurrentInterp();
    void SetRangeInterpParms(unsigned char includeFigure, int start, int end, int breakStart, int breakEnd,
                             int type, float slack);
    // Keys at the current frame; nothing is re-interpolated and no event is sent.
    void AddKey(QEActor3D* actor, unsigned char includeFigure);
    // Deletes the keys at the current frame, re-interpolates, then event 1072.
    void DelKey(unsigned char includeFigure);
    // The current figure's keys on frames [first, last] (cut at the last frame).
    void DelFigureKeys(int first, int last);
    // Maps the keys of [srcFirst, srcLast] onto [dstFirst, dstLast]; a reversed range only warns.
    void RetimeFigureRange(int srcFirst, int srcLast, int dstFirst, int dstLast);
    void InterpolateActor();
    void InterpolateFigure();
    void InterpolateEverything();

    // ---- the "movieInfo" block (QEMovieInfoBlock.cpp) ----
    // A failed write sets gSaveDiskProblem and ends the block.
    void WriteMovieData(BFile* file);
    // The movie data section of files before version 2.
    void ReadMovieData(BFile* file);

    bool mLooping;
    bool mPlaying;
    bool mLoopMode;
    int32_t mNumbFrames;
    int32_t mLoopStart;
    int32_t mLoopEnd;  // inclusive
    int32_t mPlayStartFrame;
    int32_t mFrameEventCode;
    int32_t mFramesPerSecond;
    int32_t mOutputFramesPerSecond;
    int32_t mOutputStartFrame;
    int32_t mOutputEndFrame;
    uint8_t mUseCustomOutputRate;
    char mMovieName[256];
    int32_t mRenderStyle;
    int32_t mOutputType;
    QEFlashExportParms mFlashParms;
    void* mBGMovie;  // never loaded
    int32_t mBGMovieStartFrame;
    int32_t mBGMovieRate;
    int32_t mBGMovieLastFrame;
    bool mBGMovieOn;
    char mBGMovieFile[1024];
    uint32_t mPlaybackStartTime;
    QEScene* mScene;  // borrows
    float mCurrentFrame;
    bool mInterpOnFrameChange;
    int32_t mFirstPassEndFrame;
    uint32_t mMovieFlags;
    bool mRealTimePlayback;
    int32_t mSoundStartFrame;
    bool mAntiAlias;
    bool mMotionBlur;
    float mMotionBlurAmount;
    int32_t mOutputWidth;
    int32_t mOutputHeight;
    int32_t mViewWidth;
    int32_t mViewHeight;
    float mResolution;

private:
    void SendEvent(long code);
    uint32_t Now() const;
    int SoundLastFrame() const;

    BSound* mSound;        // owns
    char* mSoundFileName;  // owns
    Clock mClock;
    float mMeasuredRate;
    uint32_t mSteppedFrames;  // frames stepped in the current loop pass
};

// The engine's current timeline; null when none. Borrows. Every channel reads its frame here
// (docs/ARCHITECTURE.md, process-wide state).
extern QEMovie* gMovie;

void CalcTimeCode(int fps, int frame, long* hours, long* minutes, long* seconds, long* frames);

// Iteration callbacks of the timeline's key operations: (visited object, record). The key
// searches narrow an int32 running best frame; parmSetInterpParms takes QERangeInterpSetting and
// the retiming callbacks QERetimeSetting. Actor and figure callbacks pass the record on.
struct QERangeInterpSetting {
    int32_t start;
    int32_t end;
    int32_t breakStart;
    int32_t breakEnd;
    int32_t type;
    float slack;
};
struct QERetimeSetting {
    int32_t srcFirst;
    int32_t srcLast;
    int32_t dstFirst;
    int32_t dstLast;
};
void parmNextKey(void* channel, void* best);
void parmPrevKey(void* channel, void* best);
void actorNextKey(void* actor, void* best);
void actorPrevKey(void* actor, void* best);
void parmSetInterpParms(void* channel, void* setting);
void actorSetInterpParms(void* actor, void* setting);
void actorDelKey(void* actor);
void actorAddKeyAndInterpolate(void* actor);
void parmPrepareRetime(void* channel);
void actorPrepareRetime(void* actor);
void figurePrepareRetime(void* figure);
void parmRetimeKeys(void* channel, void* setting);
void actorRetimeKeys(void* actor, void* setting);
void figureRetimeKeys(void* figure, void* setting);
void parmRetimeKeyValues(void* channel, void* setting);
void actorRetimeKeyValues(void* actor, void* setting);
void interpActorAllFrames(void* actor);
void interpFigureAllFrames(void* figure);
// frame points to a long; null: the current frame.
void interpFrameActor(void* actor, void* frame);
void interpFrameFigure(void* figure, void* frame);
// Fits the box's aspect ratio into the frame, centred.
void CalcMovieBox(Rect* frame, Rect* box);
