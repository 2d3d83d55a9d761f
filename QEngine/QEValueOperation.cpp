/*
 * Lets one channel's value be driven by another's. ProcessParmOp links to the source channel by
 * its remembered names when no link exists yet, reads it, swaps in the solved angle where a chain
 * or conforming moves the actor, and has PerformOp combine the two numbers. The link is two-sided:
 * mSource points at the channel and the channel lists this operation as a dependent, so both ends
 * change together. Saving writes names instead of pointers, and the registered creators build each
 * kind from its ID.
 */
#include "QEngine/QEValueOperation.h"

#include "Base/BAcmSpline.h"
#include "Base/BFile.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <new>

namespace {
void CopyField(char* dst, const char* src)
{
    // The names are fixed 32-byte fields; a longer name is cut and always terminated here.
    const char* from = src != nullptr ? src : "";
    const size_t n = strnlen(from, QESceneObject::kNameSize - 1);
    // memmove lets source and destination overlap, as when a field is copied onto itself.
    std::memmove(dst, from, n);
    dst[n] = '\0';
}

template <class T>
QESceneObject* QEValueOperationCreate(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) T(id, scene, handler);
}

// Two passes, so an internal name anywhere in the figure wins over a display name earlier in the
// list. Items count from 1. A null figure finds nothing, which lets callers pass on a failed
// figure lookup.
QEActor3D* FindActorIn(QEFigure* figure, const char* name)
{
    if (figure == nullptr)
        return nullptr;
    void* key = const_cast<char*>(name);
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        if (actorInternalNameMatch(figure->mActorList.NthItem(i), key))
            return figure->mActorList.NthItem(i);
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        if (actorNameMatch(figure->mActorList.NthItem(i), key))
            return figure->mActorList.NthItem(i);
    return nullptr;
}

QEParm* FindChannel(QEActor3D* actor, const char* name)
{
    if (actor == nullptr)
        return nullptr;
    QEParm* p = actor->FindParmByInternalName(name);
    return p != nullptr ? p : actor->FindParmByName(name);
}
}  // namespace

QEValueOperation::QEValueOperation(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QESceneObject(id, scene, handler),
      mFigureName{},
      mActorName{},
      mParmName{},
      mSource(nullptr),
      mSourceActor(nullptr),
      mOwner(nullptr)
{}

QEValueOperation::~QEValueOperation()
{
    // Without this the channel would keep a pointer to a destroyed dependent.
    if (mSource != nullptr)
        mSource->RemoveDependent(this);
    mSource = nullptr;
}

void QEValueOperation::DeletingProvider(BDependentProvider* provider)
{
    const bool wasSource = provider != nullptr && provider == mSource;
    // Cleared before the delete below, so the destructor does not call back into a channel that is
    // itself being destroyed.
    if (wasSource)
        mSource = nullptr;
    RemoveProvider(provider);
    // An operation does not outlive its source. It must therefore live on the heap, and nothing
    // may touch a member after this.
    if (wasSource)
        delete this;
}

void QEValueOperation::PerformOp(float value, float, float* result)
{
    *result = value;
}

// Changes *value in place. While the source cannot be found the value stays as it was, and the
// kept names make the next call search again.
void QEValueOperation::ProcessParmOp(float* value)
{
    if (value == nullptr)
        return;
    if (mSource == nullptr) {
        if (mParmName[0] == '\0')
            return;
        // SetOtherParmByName overwrites the name fields while it still uses its arguments, so it
        // is given copies. An empty figure name goes in as null, meaning no figure was named.
        char figure[kNameSize], actor[kNameSize], channel[kNameSize];
        CopyField(figure, mFigureName);
        CopyField(actor, mActorName);
        CopyField(channel, mParmName);
        SetOtherParmByName(figure[0] ? figure : nullptr, actor, channel);
        if (mSource == nullptr)
            return;
    }
    float s = 0.0f;
    mSource->GetValue(&s);
    SolvedRotation(&s);
    PerformOp(*value, s, value);
}

// Replaces *s with the angle the actor really has, for the three rotation channels of an actor
// that conforms or has its chain switched on. Other sources keep the channel's own value.
void QEValueOperation::SolvedRotation(float* s)
{
    const ID type = mSource->GetType();
    QEActor3D* actor = mSource->GetActor();
    if (type < 0x80024 || type > 0x80026 || actor == nullptr || actor->mScene == nullptr)
        return;
    const bool solved = actor->mConformingTarget != nullptr ||
                        (actor->mInkyChain != nullptr && actor->mInkyChain->GetOnOff() != 0);
    if (!solved)
        return;
    QEScene* scene = actor->mScene;
    if (!scene->mProcessingDeferred) {
        // The channel does not show where the actor points until the chains are solved.
        scene->AddDeferredValueOperation(this, mOwner != nullptr ? mOwner->GetActor() : nullptr);
        // *s still holds the plain channel value, so the caller computes with that for now.
        return;
    }
    float m[4][4];
    // Taking the parent's inverse world matrix out of the world matrix leaves the actor's
    // transform relative to its parent.
    MAT_Copy(actor->mWorldMatrix, m);
    if (actor->mParent != nullptr)
        MAT_Concat4x4(m, actor->mParent->mInverseWorldMatrix, m);
    // An actor with its own orientation has its angles measured about its own axes: the
    // translation is dropped, then the rotation is placed between the inverse orientation and the
    // orientation.
    if ((actor->mFlags & kActorOwnOrientation) != 0) {
        float t[4][4], u[4][4];
        m[3][0] = m[3][1] = m[3][2] = 0.0f;
        MAT_ConcatTranPost(actor->mInvOrientationMatrix, -actor->mOrigin.x, -actor->mOrigin.y,
                           -actor->mOrigin.z, t);
        MAT_Concat4x4(t, m, u);
        MAT_Concat4x4(u, actor->mOrientationMatrix, m);
    }
    long order[3] = {0, 1, 2};
    actor->GetGimbal(order, nullptr, nullptr, nullptr);
    const int32_t axes[3] = {static_cast<int32_t>(order[0]), static_cast<int32_t>(order[1]),
                             static_cast<int32_t>(order[2])};
    float angles[3] = {0, 0, 0};
    MAT_FindGimbalRotsSmart(m, angles, axes, actor->mRotation.x, actor->mRotation.y, actor->mRotation.z);
    // Angles come back in gimbal order, so the slot must be looked up. With axes {2, 0, 1}, type
    // 0x80025 gives axis 1, found at i = 2, and *s becomes angles[2].
    const int32_t axis = static_cast<int32_t>(type - 0x80024);
    for (int i = 0; i < 3; ++i) {
        if (axes[i] == axis)
            *s = angles[i];
    }
}

// Moves the link to another channel and refreshes the stored names from it. Null only unlinks: the
// names stay, so ProcessParmOp can find the channel again.
void QEValueOperation::SetOtherParm(QEParm* channel)
{
    if (mSource != nullptr)
        mSource->RemoveDependent(this);
    mSource = channel;
    if (channel == nullptr)
        return;
    // Registering is what brings DeletingProvider here when the channel goes away.
    channel->AddDependent(this);
    CopyField(mParmName, channel->GetInternalName());
    QEActor3D* actor = channel->GetActor();
    CopyField(mActorName, actor != nullptr ? actor->GetInternalName() : "");
    CopyField(mFigureName,
              actor != nullptr && actor->mFigure != nullptr ? actor->mFigure->GetInternalName() : "");
}

// Stores the names first and then searches, so a failed search still leaves them for a later try.
// Without a scene, an actor name or a channel name, the old link stays untouched.
void QEValueOperation::SetOtherParmByName(const char* figure, const char* actor, const char* channel)
{
    if (mScene == nullptr || actor == nullptr || channel == nullptr)
        return;
    if (mSource != nullptr)
        mSource->RemoveDependent(this);
    mSource = nullptr;
    CopyField(mParmName, channel);
    CopyField(mActorName, actor);
    QEFigure* fig = nullptr;
    if (figure != nullptr) {
        CopyField(mFigureName, figure);
        fig = mScene->GetFigureByInternalName(figure);
        if (fig == nullptr)
            fig = mScene->GetFigureByName(figure);
    } else {
        mFigureName[0] = '\0';
    }
    QEParm* found = nullptr;
    // A preset source actor settles the search: only its channels are tried, whatever the actor
    // name says.
    if (mSourceActor != nullptr) {
        found = FindChannel(mSourceActor, channel);
    } else {
        QEActor3D* chosen = FindActorIn(fig, actor);
        // The owner's figure conforms: the figure it follows holds the channels to read first.
        QEActor3D* ownerActor = mOwner != nullptr ? mOwner->GetActor() : nullptr;
        QEFigure* ownFigure = ownerActor != nullptr ? ownerActor->mFigure : nullptr;
        if (ownFigure != nullptr && (ownFigure->mFlags & kFigureConforming) != 0 &&
            ownFigure->mConformTarget != nullptr) {
            // For a conforming owner the named figure's actor is dropped. The conform target's
            // actor is taken if it has the channel, else the owner figure's own; if the target has
            // no such actor, the scene-wide search below follows.
            chosen = nullptr;
            if (QEActor3D* there = FindActorIn(ownFigure->mConformTarget, actor)) {
                chosen = FindChannel(there, channel) != nullptr ? there : FindActorIn(ownFigure, actor);
            }
        }
        if (chosen == nullptr && mOwner != nullptr) {
            chosen = mScene->GetActorByInternalName(actor);
            if (chosen == nullptr)
                chosen = mScene->GetActorByName(actor);
            // A match elsewhere in the scene without this channel is no use, so the owner's own
            // figure is tried last.
            if (chosen != nullptr && FindChannel(chosen, channel) == nullptr) {
                QEActor3D* ownerActor = mOwner->GetActor();
                chosen = ownerActor != nullptr && ownerActor->mFigure != nullptr
                             ? FindActorIn(ownerActor->mFigure, actor)
                             : nullptr;
            }
        }
        found = FindChannel(chosen, channel);
    }
    // This replaces the names as given with the internal names of what was found.
    if (found != nullptr)
        SetOtherParm(found);
}

// Needs a non-null mSource, which WriteValueOp checks first. Writes figure, actor and channel on a
// line each, with a placeholder for an actor outside any figure; a source without an actor writes
// nothing.
void QEValueOperation::WriteNames(BFile* file)
{
    QEActor3D* actor = mSource->GetActor();
    if (actor == nullptr)
        return;
    const char* figure = actor->mFigure != nullptr ? actor->mFigure->GetInternalName() : "_NO_FIG_";
    if (!file->printf("\t\t\t\t%s\n", figure) || !file->printf("\t\t\t\t%s\n", actor->GetInternalName()) ||
        !file->printf("\t\t\t\t%s\n", mSource->GetInternalName()))
        gSaveDiskProblem = 1;
}

void QEValueOperation::WriteValueOp(BFile* file)
{
    if (file == nullptr || mSource == nullptr)
        return;
    if (Keyword() != nullptr && !file->printf("%s", Keyword()))
        gSaveDiskProblem = 1;
    WriteNames(file);
}

void QEValueOpDeltaAdd::WriteValueOp(BFile* file)
{
    // The base makes the same test but returns silently, so without this one the delta line would
    // be written alone.
    if (file == nullptr || mSource == nullptr)
        return;
    QEValueOperation::WriteValueOp(file);
    if (!file->printf("\t\t\tdeltaAddDelta %f\n", static_cast<double>(mDelta)))
        gSaveDiskProblem = 1;
}

QEValueOpKey::QEValueOpKey(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEValueOperation(id, scene, handler), mCurve(new BAcmSpline())
{}

QEValueOpKey::~QEValueOpKey() = default;

int QEValueOpKey::NumKeys() const
{
    return mCurve ? mCurve->GetNumberOfSplinePoints() : 0;
}

// Adds the curve's height at the source value, holding the end keys' heights outside their range.
// With keys (0, 0) and (10, 5), source 4 adds 2 and source 12 adds 5.
void QEValueOpKey::PerformOp(float value, float source, float* result)
{
    const int n = NumKeys();
    if (n <= 0) {
        *result = value;
        return;
    }
    float x1 = 0, y1 = 0;
    mCurve->GetSplinePoint(1, x1, y1);
    float added;
    if (source <= x1 || n == 1) {
        added = y1;
    } else {
        // Past this test the source lies strictly between x1 and xn, so the two-key division
        // cannot be by zero. Two keys are joined by a straight line because UpdateKeys builds
        // coefficients only for three or more.
        float xn = 0, yn = 0;
        mCurve->GetSplinePoint(static_cast<short>(n), xn, yn);
        if (source >= xn)
            added = yn;
        else if (n == 2)
            added = (source - x1) / (xn - x1) * (yn - y1) + y1;
        else
            added = mCurve->GetYVal(source);
    }
    *result = value + added;
}

void QEValueOpKey::ClearKeys()
{
    // Deleting from the last key down keeps the numbers of the remaining keys unchanged.
    for (int k = NumKeys(); k >= 1; --k)
        mCurve->DeleteSplinePoint(static_cast<short>(k));
}

void QEValueOpKey::AddKey(float source, float result)
{
    mCurve->AddSplinePoint(source, result, false);
}

// Belongs after the last AddKey or other key change, before PerformOp reads the curve.
void QEValueOpKey::UpdateKeys()
{
    if (NumKeys() > 2)
        mCurve->CreateCoefficients();
}

void QEValueOpKey::WriteValueOp(BFile* file)
{
    if (file == nullptr || mSource == nullptr)
        return;
    QEValueOperation::WriteValueOp(file);
    // The first failed write clears ok, which ends the loop and skips the closing line. A curve
    // without keys still writes its begin and end lines.
    bool ok = file->printf("\t\t\t\tbeginValueKeys\n");
    for (int k = 1; ok && k <= NumKeys(); ++k) {
        float x = 0, y = 0;
        mCurve->GetSplinePoint(static_cast<short>(k), x, y);
        ok = file->printf("\t\t\t\t\tvalueKey %g %g\n", static_cast<double>(x), static_cast<double>(y));
    }
    ok = ok && file->printf("\t\t\t\tendValueKeys\n");
    if (!ok)
        gSaveDiskProblem = 1;
}

// Ties each operation ID to a creator for its class, so the object factory can build operations
// from an ID alone.
void RegisterValueOperationObjects()
{
    QERegisterObjectCreator(QEValueOperation::kPlusID, QEValueOperationCreate<QEValueOpPlus>);
    QERegisterObjectCreator(QEValueOperation::kMinusID, QEValueOperationCreate<QEValueOpMinus>);
    QERegisterObjectCreator(QEValueOperation::kTimesID, QEValueOperationCreate<QEValueOpTimes>);
    QERegisterObjectCreator(QEValueOperation::kDivideByID, QEValueOperationCreate<QEValueOpDivideBy>);
    QERegisterObjectCreator(QEValueOperation::kDivideIntoID, QEValueOperationCreate<QEValueOpDivideInto>);
    QERegisterObjectCreator(QEValueOperation::kDeltaAddID, QEValueOperationCreate<QEValueOpDeltaAdd>);
    QERegisterObjectCreator(QEValueOperation::kKeyID, QEValueOperationCreate<QEValueOpKey>);
}
