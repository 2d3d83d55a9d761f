/*
 * Keeps a layer's frame range consistent and writes its settings as text. The range is held as
 * start, length and end together: a change to one recomputes the others so that end is start +
 * length - 1, and length 0 marks an empty range. SetStartFrame, SetLength and IncludeFrame do
 * these sums in 64 bits and saturate them. For saving, DoSave writes the block's name and braces
 * around the lines of WriteLayerInfo, and both hand their printf results to Put, which notes a
 * failure in a global flag.
 */
#include "QEngine/QEAnimationLayer.h"

#include "Base/BFile.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

bool QEAnimationLayer::msIncludeFrames = true;

namespace {
// The flag is set but not cleared here, so a later successful write cannot hide an earlier
// failure; writing simply goes on.
void Put(bool ok)
{
    if (!ok)
        gSaveDiskProblem = 1;
}

// The last frame a layer can reach: one below INT_MAX, so the frame after it stays an int.
constexpr int64_t kLastFrame = INT32_MAX - 1;

// A frame sum in 64 bits, saturated: a damaged file's lengths reach INT_MAX.
int SaturatedFrame(int64_t frame)
{
    return static_cast<int>(std::clamp<int64_t>(frame, INT32_MIN, kLastFrame));
}
}  // namespace

QEAnimationLayer::QEAnimationLayer(const char* name, QEScene* scene)
    : mName{},
      mObjects(8, 32),
      mScene(scene),
      mEditType(kReplace),
      mKind(0),
      mWeight(1.0f),
      mStartFrame(0),
      mLength(0),
      mEndFrame(0),
      mOn(1),
      mVisible(1),
      mPreBlendFrames(0),
      mPostBlendFrames(0),
      mPreBlendType(1),
      mPostBlendType(1),
      mStateFlags(0)
{
    SetName(name);
}

QEAnimationLayer::~QEAnimationLayer() = default;

void QEAnimationLayer::SetName(const char* name)
{
    mName[0] = '\0';
    if (name != nullptr) {
        // strncpy adds no terminator when the name fills all 255 bytes, so the last byte is set
        // separately.
        std::strncpy(mName, name, sizeof mName - 1);
        mName[sizeof mName - 1] = '\0';
    }
}

int QEAnimationLayer::GetStartFrame() const
{
    // Length 0 is exempt because the formula would demand an end of -1, while an emptied range has
    // end 0.
    PB_ASSERT(mLength == 0 || mEndFrame == mStartFrame + mLength - 1, "QEngine/QEAnimationLayer");
    return mStartFrame;
}

void QEAnimationLayer::SetStartFrame(int s)
{
    // The scene's own movie comes before the global one; with neither, the timeline counts as one
    // frame and the start becomes 0.
    QEMovie* movie = mScene != nullptr && mScene->mMovie != nullptr ? mScene->mMovie : gMovie;
    const int n = movie != nullptr ? movie->GetNumbFrames() : 1;
    mStartFrame = std::max(s, 0);
    if (mStartFrame >= n)
        mStartFrame = std::max(n - 1, 0);
    // The test reads the requested s, not the clamped start: -5 on an empty layer gives frame 0
    // with length 1.
    if (mLength == 0 && s != 0) {
        mLength = 1;
        mEndFrame = mStartFrame;
        return;
    }
    // The length is kept as the range moves, then cut at the timeline's end. With 30 frames, start
    // 25 and length 10 give end 34, which becomes 29 with length 5.
    mEndFrame = SaturatedFrame(int64_t{mStartFrame} + mLength - 1);
    if (mEndFrame >= n) {
        mEndFrame = n - 1;
        mLength = mEndFrame - mStartFrame + 1;
    }
}

void QEAnimationLayer::SetEndFrame(int e)
{
    // An end before the start is raised to it: start 10 with end 4 gives 10..10, length 1.
    mEndFrame = std::max(e, mStartFrame);
    mLength = mEndFrame - mStartFrame + 1;
}

void QEAnimationLayer::SetLength(int l)
{
    mLength = l;
    if (l == 0) {
        mStartFrame = mEndFrame = 0;
        return;
    }
    // Start 10 with length 2147483647 would end at 2147483656, so the end saturates at 2147483646
    // and the length becomes 2147483637.
    const int64_t last = int64_t{mStartFrame} + l - 1;
    mEndFrame = SaturatedFrame(last);
    // A layer running past the last frame ends there, its length cut to match.
    if (last > kLastFrame)
        mLength = SaturatedFrame(int64_t{mEndFrame} - mStartFrame + 1);
}

bool QEAnimationLayer::IsFrameIncluded(float x) const
{
    return static_cast<float>(mStartFrame) <= x && x <= static_cast<float>(mEndFrame);
}

bool QEAnimationLayer::IncludeFrame(float x)
{
    if (!msIncludeFrames)
        return false;
    // Toward zero, within the int range (the cast of a float beyond it is undefined).
    const int f = static_cast<int>(std::clamp(x, -2147483648.0f, 2147483520.0f));
    // An empty layer takes the frame as its whole range; stretching from its stored start of 0
    // would wrongly take in the frames between.
    if (mLength == 0) {
        mStartFrame = mEndFrame = f;
    } else {
        if (x < static_cast<float>(mStartFrame))
            mStartFrame = f;
        if (x > static_cast<float>(mEndFrame))
            mEndFrame = f;
    }
    mLength = SaturatedFrame(int64_t{mEndFrame} - mStartFrame + 1);
    return true;
}

bool QEAnimationLayer::IsObjectIncluded(QESceneObject* object) const
{
    for (int32_t i = 0; i < mObjects.Count(); ++i)
        if (mObjects[i] == object)
            return true;
    return false;
}

bool QEAnimationLayer::AddObect(QESceneObject* object)
{
    return mObjects.Append(object);
}

int QEAnimationLayer::DoSave(BFile* file)
{
    PB_ASSERT(false, "QEngine/QEAnimationLayer");
    if (file == nullptr)
        return 0;
    Put(file->printf("\nlayer %s\n\t{\n", mName));
    WriteLayerInfo(file);
    Put(file->printf("\t}\n"));
    return 1;
}

int QEAnimationLayer::WriteLayerInfo(BFile* file)
{
    PB_ASSERT(file != nullptr, "QEngine/QEAnimationLayer");
    if (file == nullptr)
        return 0;
    Put(file->printf("\ton  %d\n", mOn ? 1 : 0));
    // The end frame is not written, since start and length determine it.
    Put(file->printf("\tstartFrame  %d\n", mStartFrame));
    Put(file->printf("\tlength %d\n", mLength));
    switch (mEditType) {
        case kReplace:
            Put(file->printf("\tcombine replace\n"));
            break;
        case kAdd:
            Put(file->printf("\tcombine add\n"));
            break;
        case kMultiply:
            Put(file->printf("\tcombine multiply\n"));
            break;
        default:
            PB_ASSERT(false, "QEngine/QEAnimationLayer");
            break;
    }
    Put(file->printf("\tpreBlendFrames %d\n", mPreBlendFrames));
    Put(file->printf("\tpostBlendFrames %d\n", mPostBlendFrames));
    if (mPreBlendType == 1)
        Put(file->printf("\tpreBlendType linear\n"));
    else
        PB_ASSERT(false, "QEngine/QEAnimationLayer");
    if (mPostBlendType == 1)
        Put(file->printf("\tpostBlendType linear\n"));
    else
        PB_ASSERT(false, "QEngine/QEAnimationLayer");
    return 1;
}
