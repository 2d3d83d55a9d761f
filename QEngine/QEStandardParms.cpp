/*
 * Turns channel values into changes of an actor's matrices: translation, rotation, scale, origin
 * offset, taper and point-at. Each DoFunction works on the matrices as the channels before it left
 * them, so the order in which an actor's channels run is part of the result. Tapers also move
 * vertices directly, in DoVertMunge. Several channels override GetValue to bend the stored value
 * first, for conforming figures, inverse kinematics goals or quaternion keys. A table at the end
 * ties the channel types to their ids for the object factory.
 */
#include "QEngine/QEStandardParms.h"

#include "Base/BFile.h"
#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <new>

namespace {

// Degrees to radians in single precision, as every transform channel converts.
const float kQEStandardParmsDegToRad = 0.017453292f;
const int kTransformGroup = 50;
const char* const kQEStandardParmsSrc = "QEStandardParms.cpp";

// Fractional, for interpolation between keys; 0 when no movie is loaded.
float CurrentFrameOf()
{
    return gMovie != nullptr ? gMovie->GetCurrentFrame() : 0.0f;
}

}  // namespace

// ==== translation ================================================================================

QETranParm::QETranParm(ID id, QEScene* scene, QESceneObjectHandler* handler, int axis)
    : QEParm(id, scene, handler), mTrackingScaleMult(1.0f), mAxis(axis)
{}

// The weight scales the distance: a value of 10 at weight 0.5 moves the actor by 5.
void QETranParm::DoFunction(float weight)
{
    const float v = GetValue() * weight;
    float* applied = &mActor->mTranslation.x;
    // Stored before the early returns, so a channel back at 0 also clears what it applied last
    // time. The indexing relies on x, y and z lying next to each other.
    applied[mAxis] = v;
    if (v == 0.0f)
        return;
    // An owner with an orientation frame adds the translation after wrapping its matrix in it.
    if ((mActor->mFlags & kActorOwnOrientation) != 0)
        return;
    // Local matrix x translation (fourth row (v along the axis)): column axis += v x column 3.
    for (auto& row : mActor->mLocalMatrix)
        row[mAxis] = v * row[3] + row[mAxis];
    QEParm::DoFunction(1.0f);
}

void QETranParm::GetValue(float* out)
{
    if (out == nullptr)
        return;
    // A goal whose chain is off stays where its parent puts it.
    if (mActor != nullptr && mActor->mGoalInkyChain != nullptr && mActor->mGoalInkyChain->GetOnOff() == 0) {
        *out = 0.0f;
        return;
    }
    QEParm::GetValue(out);
}

float QETranParm::DisplayScale()
{
    return gKorvuPrefs.unitFactor;
}

BString QETranParm::DefaultGroupName()
{
    return QEParmGroupName(kTransformGroup);
}

// ==== rotation ===================================================================================

QERotParm::QERotParm(ID id, QEScene* scene, QESceneObjectHandler* handler, int axis)
    : QEParm(id, scene, handler), mAxis(axis)
{}

// The weight scales the angle, and the angle kept in mRotation is in degrees.
void QERotParm::DoFunction(float weight)
{
    const float a = GetValue() * weight;
    float* applied = &mActor->mRotation.x;
    applied[mAxis] = a;
    if (a == 0.0f)
        return;
    const float theta = a * kQEStandardParmsDegToRad;
    const float c = MATH_Cos(theta), s = MATH_Sin(theta);
    // Local matrix x the right-handed rotation about the axis; the two other columns mix.
    const int p = mAxis == 0 ? 1 : 0;  // the column that gains s x q
    // The columns that mix are 1 and 2 for x, 0 and 2 for y, 0 and 1 for z.
    const int q = mAxis == 2 ? 1 : 2;
    for (auto& row : mActor->mLocalMatrix) {
        // Both old values are saved first, since each new one needs both. For 90 degrees about z,
        // a row starting (1, 0) becomes (0, 1).
        const float mp = row[p], mq = row[q];
        if (mAxis == 1) {  // y: m0 = c m0 + s m2, m2 = c m2 - s m0
            row[p] = c * mp + s * mq;
            row[q] = c * mq - s * mp;
        } else {  // x: m1 = c m1 - s m2, m2 = s m1 + c m2; z likewise on m0, m1
            row[p] = c * mp - s * mq;
            row[q] = s * mp + c * mq;
        }
    }
    QEParm::DoFunction(1.0f);
}

// Takes the value from the first source that applies: the channel cache, the base for lights, the
// static value, the rotation cache, quaternion interpolation, the current layer alone, or the
// plain keys. Value operations, other layers and limits follow in that order, but the branches
// that return early skip them.
void QERotParm::GetValue(float* out)
{
    if (out == nullptr)
        return;
    // A whole frame number, used to index the caches; the key interpolation below uses the
    // fractional frame.
    const int frame = CurrentFrame();
    if (mUseCache) {
        *out = (mCache && frame >= 0 && frame < mCacheLength) ? mCache[frame] : mCachedValue;
        return;
    }
    if (mActor != nullptr && mActor->IsLight()) {
        QEParm::GetValue(out);
        return;
    }
    if (mInterp == nullptr) {
        *out = 0.0f;
        return;
    }
    float v = 0.0f;
    QEAnimationLayer* layer = CurrentLayer();
    if (mInterp->GetStaticStatus()) {
        v = mStaticValue;
    } else if (mRotCache && mRotCacheFirst <= frame && frame <= mRotCacheLast) {
        // The cache covers a window of frames: with a first frame of 10, frame 12 is in slot 2.
        v = mRotCache[frame - mRotCacheFirst];
    } else if ((mInterp->mFlags & kInterpQuaternion) != 0) {
        // Quaternion interpolation needs two keys. A single key gives its value as it stands, and
        // no key gives 0.
        if (mInterp->GetNumbKeys() < 2) {
            *out = mInterp->GetNumbKeys() > 0 ? mInterp->GetKey(0)->value : 0.0f;
            return;
        }
        if (mActor == nullptr)
            return;
        // The actor does this work, as a quaternion joins all three axes. The window is tested
        // again afterwards because the frame may still lie outside it, in which case v stays 0.
        if (mActor->QuaternioncacheInterpolation(frame, mRotCacheCapacity) && mRotCache &&
            mRotCacheFirst <= frame && frame <= mRotCacheLast)
            v = mRotCache[frame - mRotCacheFirst];
    } else if (layer != nullptr && mScene != nullptr && (mScene->mFlags & kSceneCurrentLayerOnly) != 0) {
        QELayerInterp* li = FindLayerInterp(layer);
        if (li == nullptr) {
            *out = 0.0f;
            return;
        }
        if (li->GetStaticStatus()) {
            v = mStaticValue;
        } else {
            // Layer keys count from the layer's own start: with a start of 30, frame 42.5 reads
            // the layer at 12.5. Before the start the layer gives 0.
            const float f = CurrentFrameOf() - static_cast<float>(layer->mStartFrame);
            v = f >= 0.0f ? li->FrameValue(f) : 0.0f;
        }
    } else {
        v = mInterp->FrameValue(CurrentFrameOf());
    }
    *out = v;
    if (mValueOps != nullptr && mValueOps->Count() > 0)
        ProcessValueOperations(out);
    // When only the current layer is wanted, the other layers must not be mixed in.
    const bool layerOnly =
        msUseCurrentLayer || (mScene != nullptr && (mScene->mFlags & kSceneCurrentLayerOnly));
    if (mLayerInterps != nullptr && mLayerInterps->Count() > 0 && !layerOnly)
        ProcessLayers(out);
    // Last, so the limits hold for the sum of keys, value operations and layers.
    if (LimitsApply())
        *out = Clamp(*out);
}

// Quaternion keys are left to GetValue and the actor, since interpolating this axis by itself
// would ignore the other two. InterpolateAllFrames has the same guard.
void QERotParm::Interpolate()
{
    if (mInterp != nullptr && (mInterp->mFlags & kInterpQuaternion) != 0)
        return;
    QEParm::Interpolate();
}

void QERotParm::InterpolateAllFrames()
{
    if (mInterp != nullptr && (mInterp->mFlags & kInterpQuaternion) != 0)
        return;
    QEParm::InterpolateAllFrames();
}

BString QERotParm::DefaultGroupName()
{
    return QEParmGroupName(kTransformGroup);
}

// ==== scale ======================================================================================

QEConformableScaleParm::QEConformableScaleParm(ID id, QEScene* scene, QESceneObjectHandler* handler, int axis,
                                               bool propagating)
    : QEParm(id, scene, handler), mAxis(axis), mPropagating(propagating)
{}

void QEConformableScaleParm::DoFunction(float weight)
{
    // The weight works on the distance from 1, the neutral scale: 3 at weight 0.5 gives 2, and any
    // finite value at weight 0 gives 1, where a plain product would flatten the actor.
    const float s = static_cast<float>((static_cast<double>(GetValue()) - 1.0) * weight + 1.0);
    if (s == 1.0f)
        return;
    // A propagating scale goes into the same matrix as rotation and translation, the other kind
    // into the separate scale matrix.
    float(&m)[4][4] = mPropagating ? mActor->mLocalMatrix : mActor->mScaleMatrix;
    // A negative axis means a uniform scale over all three columns.
    const int first = mAxis < 0 ? 0 : mAxis;
    const int last = mAxis < 0 ? 2 : mAxis;
    // The fourth row is included, so an offset already in the matrix is scaled along with the
    // rest.
    for (auto& row : m) {
        for (int c = first; c <= last; ++c)
            row[c] *= s;
    }
    QEParm::DoFunction(1.0f);
}

// Zero and negative values become 0.001, which keeps the matrices from collapsing.
void QEConformableScaleParm::SetValue(float value)
{
    // A NaN fails the test and passes through.
    if (value <= 0.0f)
        value = 0.001f;
    QEParm::SetValue(value);
}

void QEConformableScaleParm::GetValue(float* out)
{
    if (out == nullptr)
        return;
    QEParm::GetValue(out);
    // A conforming figure's part takes on the scale of the part it conforms to; through that
    // part's own GetValue, so chains of conforming figures multiply.
    QEFigure* figure = mActor != nullptr ? mActor->mFigure : nullptr;
    QEActor3D* target = mActor != nullptr ? mActor->mConformingTarget : nullptr;
    // These tests hold the lookup to a part of a different figure, so a figure that conforms to
    // itself does not multiply its own scale. An own scale of 1.5 on a target of 2 gives 3.
    if (figure != nullptr && target != nullptr && (figure->mFlags & kFigureConforming) != 0 &&
        figure->mConformTarget != figure && (figure->mFlags & kFigureConformScale) != 0 &&
        target->mFigure != figure) {
        QEParm* same = target->FindParmByCode(GetChannelCode());
        // Asking this channel for its value here would call the function again without end, so it
        // asserts instead.
        if (same == this)
            PB_CallAssert_(kQEStandardParmsSrc, __LINE__);
        else if (same != nullptr)
            *out *= same->GetValue();
    }
    // The product may have become unusable. A propagating scale has to be positive; the other kind
    // may be negative and only an exact 0 is replaced.
    if (mPropagating ? *out <= 0.0f : *out == 0.0f)
        *out = 0.001f;
}

BString QEConformableScaleParm::DefaultGroupName()
{
    return QEParmGroupName(kTransformGroup);
}

// ==== origin offsets =============================================================================

QEOffsetParm::QEOffsetParm(ID id, QEScene* scene, QESceneObjectHandler* handler, int axis)
    : QEParm(id, scene, handler), mAxis(axis)
{}

// The A channel moves the origin to zero and the B channel moves it back, so what runs between
// them turns and scales about the origin. With an origin of 3, A adds -3 and B adds 3. A must run
// before B, because it also stores the origin that B reads. The weight is ignored.
void QEOffsetParm::DoFunction(float)
{
    float* origin = &mActor->mOrigin.x;
    float t;
    if (IsACode()) {
        origin[mAxis] = mStaticValue;
        t = -mStaticValue;
    } else {
        t = origin[mAxis];  // the B channel's own value is not read
    }
    mActor->mLocalMatrix[3][mAxis] += t;
    mActor->mScaleMatrix[3][mAxis] += t;
    QEParm::DoFunction(1.0f);
}

void QEOffsetParm::SetValue(float value)
{
    if (LimitsApply())
        value = Clamp(value);
    // One value serves for all frames, so an existing interpolator is switched to static.
    mStaticValue = value;
    if (mInterp != nullptr)
        SetStatic(1);
    UpdateLinkedParm();
}

// Reads past the stored numbers and throws them away, leaving the channel's value alone. With 30
// frames that is 32 floats, or 33 for file versions above 1.1. The frame count comes from the
// movie, so it has to be right before this runs, or the file position ends up wrong.
int QEOffsetParm::DoRead(BFile* file)
{
    if (file == nullptr)
        return -1;
    mInitialised = 0;
    const int frames = gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
    float ignored = 0.0f;
    for (int i = 0; i < frames + 2; ++i) {
        if (!file->getfloat(&ignored))
            return -1;
    }
    if (gFileVersion > 1.1 && !file->getfloat(&ignored))
        return -1;
    return 0;
}

float QEOffsetParm::DisplayScale()
{
    return gKorvuPrefs.unitFactor;
}

// ==== tapers =====================================================================================

QETaperParm::QETaperParm(ID id, QEScene* scene, QESceneObjectHandler* handler, int axis)
    : QEParm(id, scene, handler), mAxis(axis)
{}

// Corrects for an origin that has moved off the original one: the taper is centred on the original
// and would drag the current origin sideways. The origin is tapered as a lone vertex, and the
// difference is put in front of the local matrix to cancel the drag.
void QETaperParm::DoFunction(float)
{
    const float* o = &mActor->mOrigin.x;
    const float* q = &mActor->mOriginalOrigin.x;
    const int side1 = mAxis == 0 ? 1 : 0;
    const int side2 = mAxis == 2 ? 1 : 2;
    // If both side coordinates match, the origin lies on the taper's centre line and does not
    // move.
    if (o[side1] != q[side1] || o[side2] != q[side2]) {
        VERTEX p = mActor->mOrigin;
        DoVertMunge(&p, 1, nullptr);
        const float* pp = &p.x;
        if (pp[side1] != o[side1] || pp[side2] != o[side2]) {
            float move[4][4], moved[4][4];
            MAT_Translate(o[0] - pp[0], o[1] - pp[1], o[2] - pp[2], move);
            MAT_Concat4x4(move, mActor->mLocalMatrix, moved);
            MAT_Copy(moved, mActor->mLocalMatrix);
        }
    }
    GetValue();
    QEParm::DoFunction(1.0f);
}

void QETaperParm::DoVertMunge(VERTEX* verts, int count, VERTEX*)
{
    const float t = GetValue();
    // Zero needs its own exit: the formula below would still give a factor of 1 + d and change the
    // shape.
    if (t == 0.0f || verts == nullptr)
        return;
    const float* q = &mActor->mOriginalOrigin.x;
    const int side1 = mAxis == 0 ? 1 : 0;
    const int side2 = mAxis == 2 ? 1 : 2;
    for (int i = 0; i < count; ++i) {
        float* v = &verts[i].x;
        const float d = std::fabs(v[mAxis] - q[mAxis]);
        // For t = 1 and a distance of 0.5 the factor is 0.5 * 2 + 1 = 2, so a side offset of 4
        // shrinks to 2; for t = -1 it grows to 8. At distance 0 the factor is 1 and the vertex
        // stays.
        const float k =
            static_cast<float>(static_cast<double>(d) * (1.0 + std::fabs(static_cast<double>(t))) + 1.0);
        if (k == 0.0f)
            continue;
        for (int c : {side1, side2})
            v[c] = t > 0.0f ? q[c] + (v[c] - q[c]) / k : q[c] + (v[c] - q[c]) * k;
    }
}

BString QETaperParm::DefaultGroupName()
{
    return QEParmGroupName(kTransformGroup);
}

// ==== point-at ===================================================================================

QEPointAtParm::QEPointAtParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEParm(id, scene, handler), mTarget(nullptr)
{}

QEPointAtParm::~QEPointAtParm()
{
    // Otherwise the target would go on holding a pointer to a destroyed channel.
    if (mTarget != nullptr)
        mTarget->RemoveDependent(this);
    mTarget = nullptr;
}

void QEPointAtParm::DoFunction(float)
{
    GetValue();
    QEParm::DoFunction(1.0f);
}

void QEPointAtParm::DeletingProvider(BDependentProvider* provider)
{
    // The target is going away, so it is only forgotten; the destructor then has no stale pointer
    // to call through.
    if (provider != nullptr && provider == static_cast<BDependentProvider*>(mTarget))
        mTarget = nullptr;
    QEParm::DeletingProvider(provider);
}

// Leaves the old target's list of dependents before joining the new one, so the channel is
// registered with one target at most. A null target clears the link and hides the channel.
void QEPointAtParm::SetTargetActor(QEActor3D* target)
{
    if (mTarget != nullptr)
        mTarget->RemoveDependent(this);
    mTarget = target;
    if (mTarget != nullptr)
        mTarget->AddDependent(this);
    SetHidden(mTarget == nullptr ? 1 : 0);
}

// ==== the factory's entries ======================================================================

namespace {

struct StandardEntry {
    QESceneObject::ID id;
    QEObjectCreator creator;
};

// The ids must stay unique and keep their types, since the factory picks the type to create by id.
// A channel type added to this file needs a row here to be registered by the loop below.
const StandardEntry kStandardParms[] = {
    {0x80024, QECreateObjectOf<QEXRotParm>},
    {0x80025, QECreateObjectOf<QEYRotParm>},
    {0x80026, QECreateObjectOf<QEZRotParm>},
    {0x8002a, QECreateObjectOf<QEXTranParm>},
    {0x8002b, QECreateObjectOf<QEYTranParm>},
    {0x8002c, QECreateObjectOf<QEZTranParm>},
    {0x80027, QECreateObjectOf<QEXScaleParm>},
    {0x80028, QECreateObjectOf<QEYScaleParm>},
    {0x80029, QECreateObjectOf<QEZScaleParm>},
    {0x80019, QECreateObjectOf<QEScaleParm>},
    {0x80018, QECreateObjectOf<QEPropagatingScaleParm>},
    {0x80021, QECreateObjectOf<QEXPropagatingScaleParm>},
    {0x80022, QECreateObjectOf<QEYPropagatingScaleParm>},
    {0x80023, QECreateObjectOf<QEZPropagatingScaleParm>},
    {0x8001e, QECreateObjectOf<QEXOffsetParm>},
    {0x8001f, QECreateObjectOf<QEYOffsetParm>},
    {0x80020, QECreateObjectOf<QEZOffsetParm>},
    {0x8001a, QECreateObjectOf<QETaperXParm>},
    {0x8001b, QECreateObjectOf<QETaperYParm>},
    {0x8001c, QECreateObjectOf<QETaperZParm>},
    {0x8005b, QECreateObjectOf<QEPointAtParm>},
};

}  // namespace

void RegisterStandardParmObjects()
{
    for (const StandardEntry& e : kStandardParms)
        QERegisterObjectCreator(e.id, e.creator);
}
