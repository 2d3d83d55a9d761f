/*
 * Builds a bone with its default pose, copies keyframes from one bone to another, and writes and
 * reads a bone as text. The keyed channels hold the animation, while fPos, fAngle and fScale are
 * plain values that Load fills from the channels at frame 0. Save and Load walk the same fields in
 * the same order, so a field added to one needs its place in the other, behind a version test if
 * older data lacks it. Only the bone indices are changed on the way in.
 */
#include "lib_quro/m_bone.h"

#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr float kHalfPi = RV_Math::kPi / 2.0f;
constexpr float kDefaultLimit = 1.2217305f;  // 70 degrees

// Copies the keys from index 1 on, each at its frame with its interpolation record; map turns a
// source value into the value written.
template <class Channel, class Map>
void CopyKeys(Channel& target, Channel& source, Map map)
{
    // Starts at 1 because key 0 holds the rest value, which belongs to the target bone and must
    // survive the copy. A source with a single key therefore copies nothing. The value is set
    // before the interpolation record, so the target has a key at that frame when the record
    // arrives.
    for (int k = 1; k < source.CountKeys(); k++) {
        const int frame = source.GetKeyWhen(k);
        InterpSetting interp;
        source.GetKeyInterp(frame, interp);
        target.SetValue(frame, map(source.GetValue(frame)));
        target.SetKeyInterp(frame, interp);
    }
}

template <class Channel>
void CopyKeys(Channel& target, Channel& source)
{
    CopyKeys(target, source, [](const auto& v) { return v; });
}

}  // namespace

// The angle starts at a quarter turn, so in the y-up frame a new bone points straight up. All four
// parent indices start at -1, which Load also leaves unshifted, and the physics body, joint and
// skeleton stay null until someone else sets them.
M_Bone::M_Bone(int frame)
    : fSelected(false),
      fParent(-1),
      fAngleControlParent(-1),
      fAngleControlScale(1.0f),
      fPosControlParent(-1),
      fPosControlScale(1.0f, 1.0f),
      fScaleControlParent(-1),
      fScaleControlScale(1.0f),
      fLength(0.25f),
      fStrength(1.0f),
      fPhysicsRadius(-1.0f),
      fPhysicsReturnToZero(false),
      fPhysicsTorque(10.0f),
      fPhysicsLockTip(false),
      fConstraints(false),
      fMinConstraint(-kDefaultLimit),
      fMaxConstraint(kDefaultLimit),
      fAngle(kHalfPi),
      fScale(1.0f),
      fTempLength(0.0f),
      fTempAngle(0.0f),
      fTempScale(0.0f),
      fTorqueForce(2.0f),
      fSpringForce(2.0f),
      fDampingForce(1.0f),
      fDynAngle(0.0f),
      fDynTorque(0.0f),
      fDynVelocity(0.0f),
      fMatrixUpdated(false),
      fPhysicsBody(nullptr),
      fPhysicsJoint(nullptr),
      fFlexiWeight(0.0f),
      fSkeleton(nullptr)
{
    fAnimPos.SetCurFrame(frame);
    fAnimAngle.SetCurFrame(frame);
    fAnimScale.SetCurFrame(frame);
    fIKLock.SetCurFrame(frame);
    fIKParentTarget.SetCurFrame(frame);
    fIKGlobalAngle.SetCurFrame(frame);

    // fIKParentTarget and fIKGlobalAngle get no value here; they only take part in the move of the
    // first key below.
    fAnimPos.SetValue(frame, RV_Vector2(0.0f, 0.0f));
    fAnimAngle.SetValue(frame, kHalfPi);
    fAnimScale.SetValue(frame, 1.0f);
    fIKLock.SetValue(frame, false);
    fPhysicsMotorSpeed.SetValue(0, 0.0f);
    fBoneDynamics.SetValue(0, false);

    // For a bone made at a later frame, the key at that frame is added before the one at 0 is
    // deleted, so no channel is without a key in between. fPhysicsMotorSpeed is left out of the
    // list on purpose of its fixed key at 0.
    if (frame != 0) {
        AnimChannel* moved[] = {&fAnimPos,        &fAnimAngle,     &fAnimScale,   &fIKLock,
                                &fIKParentTarget, &fIKGlobalAngle, &fBoneDynamics};
        for (AnimChannel* channel : moved) {
            channel->AddKey(frame);
            channel->DeleteKey(0);
        }
    }
}

M_Bone::~M_Bone() {}

void M_Bone::SetName(const char* name)
{
    fName = name;
    fName.Trim('"');
}

// A factor within a millionth of zero copies no positions, yet the other channels are still
// copied. A null source changes nothing.
void M_Bone::CopyAnimation(M_Bone* source, float factor)
{
    if (!source)
        return;
    if (factor < -0.000001f) {
        CopyKeys(fAnimPos, source->fAnimPos);
    } else if (factor > 0.000001f) {
        // Scales the movement rather than the position, so bones of different proportions keep
        // their own rest place. With own rest x = 1, source rest x = 2, a source key of x = 5 and
        // factor 0.5, the key written is 1 + (5 - 2) * 0.5 = 2.5.
        const RV_Vector2 sourceRest = source->fAnimPos.GetValue(0);
        const RV_Vector2 ownRest = fAnimPos.GetValue(0);
        CopyKeys(fAnimPos, source->fAnimPos,
                 [&](const RV_Vector2& v) { return ownRest + (v - sourceRest) * factor; });
    }
    // These channels take the source's values as they are: factor has no effect on them, and
    // angles are not made relative to this bone's rest angle.
    CopyKeys(fAnimAngle, source->fAnimAngle);
    CopyKeys(fAnimScale, source->fAnimScale);
    CopyKeys(fIKLock, source->fIKLock);
    CopyKeys(fIKParentTarget, source->fIKParentTarget);
    CopyKeys(fIKGlobalAngle, source->fIKGlobalAngle);
    CopyKeys(fBoneDynamics, source->fBoneDynamics);
}

// ---------------------------------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------------------------------

//   "name" parent angleCtl angleScale posCtl posScale.x posScale.y scaleCtl scaleScale selected
//       length strength physRadius returnToZero <motor speed block>
//   torque lockTip offset.x offset.y
//   constraints min max
//   <dynamics block>
//   torqueForce springForce dampingForce
//   <position> <angle> <scale> <IK lock> <IK parent target> <IK global angle> blocks
void M_Bone::Save(RV_IoStream* stream)
{
    // Load reads tokens strictly by position, so the order of the writes below is the format
    // itself.
    if (!stream)
        return;
    stream->Indent();
    stream->WriteQuoteString(fName);
    stream->Space();
    stream->Write(fParent);
    stream->Space();
    stream->Write(fAngleControlParent);
    stream->Space();
    stream->Write(fAngleControlScale);
    stream->Space();
    stream->Write(fPosControlParent);
    stream->Space();
    stream->Write(fPosControlScale);
    stream->Space();
    stream->Write(fScaleControlParent);
    stream->Space();
    stream->Write(fScaleControlScale);
    stream->Space();
    stream->Write(fSelected);
    stream->Space();
    stream->Write(fLength);
    stream->Space();
    stream->Write(fStrength);
    stream->Space();
    stream->Write(fPhysicsRadius);
    stream->Space();
    stream->Write(fPhysicsReturnToZero);
    stream->Space();
    fPhysicsMotorSpeed.Save(stream, true);
    stream->Write(fPhysicsTorque);
    stream->Space();
    stream->Write(fPhysicsLockTip);
    stream->Space();
    stream->Write(fOffset);
    stream->Newline();

    stream->Indent();
    stream->Write(fConstraints);
    stream->Space();
    stream->Write(fMinConstraint);
    stream->Space();
    stream->Write(fMaxConstraint);
    stream->Newline();

    fBoneDynamics.Save(stream, true);

    stream->Indent();
    stream->Write(fTorqueForce);
    stream->Space();
    stream->Write(fSpringForce);
    stream->Space();
    stream->Write(fDampingForce);
    stream->Newline();

    fAnimPos.Save(stream, true);
    fAnimAngle.Save(stream, true);
    fAnimScale.Save(stream, true);
    fIKLock.Save(stream, true);
    fIKParentTarget.Save(stream, true);
    fIKGlobalAngle.Save(stream, true);
}

// Data versions: physics radius from 21; the other physics values from 22 (motor speed a single
// float up to 24, a block from 25; lock tip from 24); the dynamics switch a single boolean up to 12.
bool M_Bone::Load(RV_IoStream* stream, int indexBase)
{
    // On failure the fields read so far keep their new values and the rest their old ones, so a
    // bone whose Load returned false should not be used.
    if (!stream)
        return false;
    const int version = stream->Version();

    RV_String name;
    if (!stream->ReadQuoteString(&name))
        return false;
    fName = name;
    if (!stream->Read(&fParent) || !stream->Read(&fAngleControlParent) ||
        !stream->Read(&fAngleControlScale) || !stream->Read(&fPosControlParent) ||
        !stream->Read(&fPosControlScale) || !stream->Read(&fScaleControlParent) ||
        !stream->Read(&fScaleControlScale) || !stream->Read(&fSelected) || !stream->Read(&fLength) ||
        !stream->Read(&fStrength))
        return false;
    // Moves the indices past the bones already present: with indexBase 5 a stored 2 becomes 7,
    // while -1 stays "none". The sum is made in 64 bits and capped, so a huge stored index cannot
    // overflow into a negative one.
    int* indices[] = {&fParent, &fAngleControlParent, &fPosControlParent, &fScaleControlParent};
    for (int* index : indices) {
        if (*index >= 0)
            *index = static_cast<int>(std::min<int64_t>(INT32_MAX, static_cast<int64_t>(*index) + indexBase));
    }

    // Set before the version test, so older data does not keep a radius from an earlier use of
    // this object.
    fPhysicsRadius = -1.0f;
    if (version >= 21 && !stream->Read(&fPhysicsRadius))
        return false;
    if (version >= 22) {
        if (!stream->Read(&fPhysicsReturnToZero))
            return false;
        if (version >= 25) {
            if (!fPhysicsMotorSpeed.Load(stream, false))
                return false;
        } else {
            float speed;
            if (!stream->Read(&speed))
                return false;
            // The channel is emptied first, so the single stored speed is not mixed with keys it
            // held before.
            fPhysicsMotorSpeed.Clear(0);
            fPhysicsMotorSpeed.SetValue(0, speed);
        }
        if (!stream->Read(&fPhysicsTorque))
            return false;
        // Data of versions 22 and 23 has the other physics values but no such token; reading one
        // there would swallow the first number of fOffset.
        fPhysicsLockTip = false;
        if (version >= 24 && !stream->Read(&fPhysicsLockTip))
            return false;
    } else {
        fPhysicsReturnToZero = false;
        fPhysicsMotorSpeed.Clear(0);
        fPhysicsMotorSpeed.SetValue(0, 0.0f);
        fPhysicsTorque = 10.0f;
        fPhysicsLockTip = false;
    }
    if (!stream->Read(&fOffset))
        return false;

    if (!stream->Read(&fConstraints) || !stream->Read(&fMinConstraint) || !stream->Read(&fMaxConstraint))
        return false;

    if (version <= 12) {
        bool dynamics;
        if (!stream->Read(&dynamics))
            return false;
        fBoneDynamics.SetValue(0, dynamics);
    } else if (!fBoneDynamics.Load(stream, false)) {
        return false;
    }

    if (!stream->Read(&fTorqueForce) || !stream->Read(&fSpringForce) || !stream->Read(&fDampingForce))
        return false;

    if (!fAnimPos.Load(stream, false) || !fAnimAngle.Load(stream, false) || !fAnimScale.Load(stream, false) ||
        !fIKLock.Load(stream, false) || !fIKParentTarget.Load(stream, false) ||
        !fIKGlobalAngle.Load(stream, false))
        return false;

    // The posed values are not stored. They are taken from the channels once all of these have
    // loaded, so the bone has a usable pose before the first frame is set.
    fPos = fAnimPos.GetValue(0);
    fAngle = fAnimAngle.GetValue(0);
    fScale = fAnimScale.GetValue(0);
    return true;
}
