/*
 * Gives a group layer a skeleton: poses its bones per frame, exposes their animation channels,
 * loads and saves them, and draws them while editing. SetCurFrame is the main path: channel values
 * become fPos, fScale and fAngle, then physics, IK locks and the dynamics spring adjust them in
 * that order. Drawing and the solvers read the bone matrices, so UpdateBoneMatrix has to follow a
 * change of pose before they run. DrawMe sets the frame first, then draws either the children or
 * the editing overlay. Channel indices past the bone rows, and file words not handled here, go on
 * to GroupLayer.
 */
#include "lib_quro/bonelayer.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_sectionlines.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayerchannel.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>

namespace {

const char kBonelayerCodeFile[] = "lib_quro/bonelayer";
constexpr float kTwoPi = 2.0f * RV_Math::kPi;

// The rest angle is the channel's value at its first key, whatever frame that key is on. Angle
// limits are offsets from it.
float RestAngle(M_Bone* bone)
{
    return bone->fAnimAngle.GetValue(bone->fAnimAngle.GetKeyWhen(0));
}

// One row of the bone channel table; even rows address bones by index, odd rows the selection.
struct BoneChannelRow {
    int id;
    const char* icon;
    const char* name;
    bool isAngle;
    bool showsInGraph;
    bool drawSwitchBar;
    bool separatorAfter;
};

// The order matters: Channel picks the bone property by index / 2 and the kind of addressing by
// index % 2, so rows come in pairs. Index 7 is odd (by selection) and 7 / 2 = 3 gives the lock
// channels. Rows 6 and 7 are also named by number where sub-channels are counted.
const BoneChannelRow kBoneChannels[BoneLayer::kBoneChannelCount] = {
    {10050, "channel_bone", "/Animation/Channels/BoneAngle=Bone Angle", true, false, false, false},
    {10051, "channel_bone_sel", "/Animation/Channels/SelectedBoneAngle=Selected Bone Angle", true, true,
     false, false},
    {10052, "channel_bone_t", "/Animation/Channels/BoneTranslation=Bone Translation", false, false, false,
     false},
    {10053, "channel_bone_sel_t", "/Animation/Channels/SelectedBoneTranslation=Selected Bone Translation",
     false, true, false, false},
    {10054, "channel_bone_s", "/Animation/Channels/BoneScale=Bone Scale", false, false, false, false},
    {10055, "channel_bone_sel_s", "/Animation/Channels/SelectedBoneScale=Selected Bone Scale", false, true,
     false, false},
    {10056, "channel_bone_lock", "/Animation/Channels/BoneLock=Bone Lock", false, false, false, false},
    {10057, "channel_bone_sel_lock", "/Animation/Channels/SelectedBoneLock=Selected Bone Lock", false, false,
     true, false},
    {10058, "channel_bone_dynamics", "/Animation/Channels/BoneDynamics=Bone Dynamics", false, false, false,
     false},
    {10059, "channel_bone_sel_dynamics", "/Animation/Channels/SelectedBoneDynamics=Selected Bone Dynamics",
     false, false, true, false},
    {10060, "channel_physics", "/Animation/Channels/BoneMotorSpeed=Bone Motor Speed", false, true, false,
     false},
    {10061, "channel_sel_physics", "/Animation/Channels/SelectedBoneMotorSpeed=Selected Bone Motor Speed",
     false, true, false, true},
};

// The sub-th selected bone, counted from 0, or null.
M_Bone* SelectedBone(M_Skeleton& skeleton, int sub)
{
    for (int i = 0; i < skeleton.GetNumBones(); i++) {
        M_Bone* bone = skeleton.GetBone(i);
        // The countdown runs only for selected bones, because && stops before sub-- for the
        // others. With bones 2 and 5 selected and sub 1, bone 2 lowers it to 0 and bone 5 is
        // returned.
        if (bone && bone->fSelected && sub-- == 0)
            return bone;
    }
    return nullptr;
}

// Skips null and unselected bones just as SelectedBone does, so each sub from 0 to the count less
// one finds a bone.
int CountSelected(M_Skeleton& skeleton)
{
    int n = 0;
    for (int i = 0; i < skeleton.GetNumBones(); i++) {
        M_Bone* bone = skeleton.GetBone(i);
        if (bone && bone->fSelected)
            n++;
    }
    return n;
}

// fAngle, fPos and fScale from the channels' current values, the angle within its limits.
void PoseFromChannels(M_Bone* bone, float limitedAngle)
{
    bone->fPos = bone->fAnimPos.value;
    bone->fScale = bone->fAnimScale.value;
    bone->fAngle = limitedAngle;
}

// Controlled and dynamic bones may be hidden once the animation runs.
bool HiddenAsControlled(M_Bone* bone, int layerFrame)
{
    // A scale control parent does not count here. At layer frame 0 nothing is hidden, so the rest
    // pose can still be edited in full.
    const bool controlled = bone->fAngleControlParent >= 0 || bone->fPosControlParent >= 0;
    return QuroGlobals::HideControlledBones && layerFrame >= 1 && (controlled || bone->fBoneDynamics.value);
}

}  // namespace

BoneLayer::BoneLayer()
{
    // DrawChildOverlay draws no bones when this layer lacks the flag.
    SetQualityFlags(QualityFlags() | QUALITY_PATHS);
}

BoneLayer::~BoneLayer() {}

// ---------------------------------------------------------------------------------------------------
// Posing
// ---------------------------------------------------------------------------------------------------

float BoneLayer::ConstrainedAngle(M_Bone* bone, float angle)
{
    // The limits are relative to the rest angle. With rest 0.5, minimum -0.2 and maximum 0.3 the
    // range is 0.3 to 0.8, so an angle of 1.0 gives 0.8. A bone without constraints keeps its
    // angle as it is.
    if (!bone->fConstraints)
        return angle;
    const float rest = RestAngle(bone);
    if (angle < rest + bone->fMinConstraint)
        return rest + bone->fMinConstraint;
    if (angle > rest + bone->fMaxConstraint)
        return rest + bone->fMaxConstraint;
    return angle;
}

// Poses the bones from their channels alone, without the physics, IK locks and dynamics that
// SetCurFrame adds.
void BoneLayer::UpdateSkeletonFrame(int frame)
{
    const int t = LayerTime(frame);
    for (int i = 0; i < fSkeleton.GetNumBones(); i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        if (!bone)
            continue;
        bone->fPos = bone->fAnimPos.GetValue(t);
        bone->fScale = bone->fAnimScale.GetValue(t);
        bone->fAngle = ConstrainedAngle(bone, bone->fAnimAngle.GetValue(t));
    }
    fSkeleton.UpdateBoneMatrix(-1);
}

// Also cleans up: outside an enabled physics group the bones' body and joint pointers are dropped,
// so later steps cannot use old ones. They are only set to null here, not destroyed. The result
// tells whether physics applies and at least one bone has a body.
bool BoneLayer::ValidateBonePhysics(int frame)
{
    const bool applies = PhysicsParent(frame) && fPhysicsOptions.fPhysicsEnabled;
    bool anyBody = false;
    for (int i = 0; i < fSkeleton.GetNumBones(); i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        if (!bone)
            continue;
        if (!applies) {
            bone->fPhysicsBody = nullptr;
            bone->fPhysicsJoint = nullptr;
        }
        anyBody = anyBody || bone->fPhysicsBody;
    }
    return applies && anyBody;
}

// Keys the current angle of the bone and of the ancestors above it, up to the first one with more
// than one child, which is not keyed. If bone 2 hangs from 1 and 1 from 0, and 0 has two children,
// a lock on 2 keys 2 and 1. Does nothing unless AutoLockKeys is on.
void BoneLayer::RecordLock(int id, int t)
{
    if (!QuroGlobals::AutoLockKeys)
        return;
    M_Bone* bone = fSkeleton.GetBone(id);
    bone->fAnimAngle.SetValue(t, bone->fAngle);
    // Bounded by the bone count so a parent cycle set by a script cannot loop.
    int parent = bone->fParent;
    for (int n = 0; n < fSkeleton.GetNumBones() && parent >= 0; n++) {
        if (fSkeleton.CountBoneChildren(parent, false) > 1)
            break;
        M_Bone* ancestor = fSkeleton.GetBone(parent);
        if (!ancestor)
            break;
        ancestor->fAnimAngle.SetValue(t, ancestor->fAngle);
        parent = ancestor->fParent;
    }
}

// For each locked bone, turns its parent chain toward the stored target, then turns the bone
// itself to the stored global angle. Bones are handled in index order, and each one starts from
// the matrices the one before left behind.
void BoneLayer::ApplyIKLocks(int t)
{
    constexpr int kInterpPose = 6;
    constexpr int kInterpStep = 3;
    for (int i = 0; i < fSkeleton.GetNumBones(); i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        // The solver works from the parent, so a bone without one cannot be locked.
        if (!bone || bone->fParent < 0 || !bone->fIKLock.GetValue(t))
            continue;
        // The targets hold from key to key: a blended target would drag the chain between keys.
        for (AnimChannel* c : {static_cast<AnimChannel*>(&bone->fIKParentTarget),
                               static_cast<AnimChannel*>(&bone->fIKGlobalAngle)}) {
            // This rewrites the keys in the channel itself, so the change outlasts the call. Keys
            // in kInterpPose mode are left alone.
            for (int k = 0; k < c->CountKeys(); k++) {
                if (c->GetKeyInterpModeByID(k) != kInterpPose)
                    c->SetKeyInterpByID(k, kInterpStep, -1.0f, -1.0f);
            }
        }
        // On the frame where the lock switches on, the angles are keyed before the solver runs, so
        // the keys hold the pose from before this bone's solve.
        if (bone->fIKLock.HasKey(t) && !bone->fIKLock.GetValue(t - 1))
            RecordLock(i, t);
        fSkeleton.IKAngleSolver(bone->fParent, bone->fIKParentTarget.GetValue(t), 8);
        // The base and tip below are read through fMovedMatrix, which must already reflect the
        // solved chain.
        fSkeleton.UpdateBoneMatrix(-1);

        RV_Vector2 base(0.0f, 0.0f);
        RV_Vector2 tip(bone->fLength, 0.0f);
        bone->fMovedMatrix.Transform(base);
        bone->fMovedMatrix.Transform(tip);
        // The bone's present direction in the layer, from -pi to pi, measured from the transformed
        // points so that it includes the turns of all its ancestors.
        float a = std::atan2(tip.y - base.y, tip.x - base.x);
        // A target that is not a number turns nothing; a far one counts by its exact remainder.
        const float g = RV_Math::FewTurnsFrom(bone->fIKGlobalAngle.GetValue(t), 0.0f, kTwoPi);
        // Whole turns are taken out of the difference so the bone does not spin round. With g 5.0
        // and a -3.0 the gap is 8.0; a becomes about 3.28 and the bone turns by about 1.72. The
        // finite checks matter because taking a turn from infinity leaves infinity, and the loops
        // would not end.
        if (std::isfinite(g) && std::isfinite(a)) {
            while (a - g > kTwoPi)
                a -= kTwoPi;
            while (g - a > kTwoPi)
                a += kTwoPi;
            // The correction is added to the bone's own angle, and the result is brought into 0 to
            // two pi: -0.5 becomes about 5.78.
            bone->fAngle = RV_Math::FewTurnsFrom(bone->fAngle + (g - a), 0.0f, kTwoPi);
            while (std::isfinite(bone->fAngle) && bone->fAngle > kTwoPi)
                bone->fAngle -= kTwoPi;
            while (bone->fAngle < 0.0f && std::isfinite(bone->fAngle))
                bone->fAngle += kTwoPi;
        }
        // The next locked bone in the loop may hang from this one, so it needs the new matrices.
        fSkeleton.UpdateBoneMatrix(-1);

        // On the last locked frame the angles are keyed after the solve, the reverse of the start,
        // so the keys hold the solved pose up to the release.
        if (bone->fIKLock.HasKey(t + 1) && !bone->fIKLock.GetValue(t + 1))
            RecordLock(i, t);
    }
}

// A spring that lets a bone lag behind the motion of its base; advanced one frame per call.
void BoneLayer::StepDynamics(int frame, int t, int previous)
{
    const int startFrame = fDoc ? fDoc->StartFrame() : 1;
    // The spring depends on the frame before, so it advances only when t directly follows
    // previous: 10 to 11 is a step, 10 to 15 returns with the state untouched. Times up to the
    // start frame pass as well, to reset it.
    if (t != previous + 1 && t > startFrame)
        return;
    RV_Matrix worldFromLayer;
    GetFullTransform(frame, &worldFromLayer, fDoc);
    // Seconds per frame. Without a document or a positive rate it uses 24 frames a second, about
    // 0.042, which also avoids dividing by zero.
    const float dt = 1.0f / (fDoc && fDoc->Fps() > 0.0f ? fDoc->Fps() : 24.0f);
    bool handled = false;
    for (int i = 0; i < fSkeleton.GetNumBones(); i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        if (!bone || !bone->fBoneDynamics.value)
            continue;
        handled = true;
        // Works in world space, so moving the layer or its parents swings the bones too, not only
        // moving the bones themselves.
        RV_Matrix worldFromBone = worldFromLayer;
        worldFromBone.Multiply(bone->fMovedMatrix);
        auto at = [&](float x, float y) {
            RV_Vector3 p(x, y, 0.0f);
            worldFromBone.Transform(p);
            return p;
        };
        const RV_Vector3 base = at(0.0f, 0.0f);
        const RV_Vector3 tip = at(bone->fLength, 0.0f);
        const RV_Vector3 ax = at(1.0f, 0.0f) - base;
        const RV_Vector3 ay = at(0.0f, 1.0f) - base;
        // Negative when the transform mirrors the bone, which reverses the sense of a turn; the
        // lag's pull is then negated below.
        const float mirrorZ = ax.x * ay.y - ax.y * ay.x;

        const RV_Vector2 d(tip.x - base.x, tip.y - base.y);
        RV_Vector2 v(base.x - bone->fDynLastBase.x, base.y - bone->fDynLastBase.y);
        // With the base nearly still (moved less than 0.001) v equals d, so the lag is zero and
        // only spring and damping act. Otherwise v points from the new base to the old tip, where
        // the bone would point if its tip had stayed behind.
        if (v.x * v.x + v.y * v.y < 1e-6f)
            v = d;
        else
            v = RV_Vector2(bone->fDynLastTip.x - base.x, bone->fDynLastTip.y - base.y);
        // Stored before the reset branch can continue, so the first real step already has a valid
        // previous position.
        bone->fDynLastBase = RV_Vector2(base.x, base.y);
        bone->fDynLastTip = RV_Vector2(tip.x, tip.y);

        if (t <= startFrame) {
            bone->fDynAngle = bone->fAngle;
            bone->fDynTorque = 0.0f;
            bone->fDynVelocity = 0.0f;
            continue;
        }
        // Turning both vectors so that d lies on the x axis makes the angle of v the signed lag,
        // with no wrap to handle. With d pointing along (0, 1) and v along (-1, 0), the lag is pi
        // / 2.
        const float turn = -std::atan2(d.y, d.x);
        const float c = std::cos(turn), s = std::sin(turn);
        const float lag = std::atan2(s * v.x + c * v.y, c * v.x - s * v.y);
        float acc = bone->fTorqueForce * 100.0f * lag;
        if (mirrorZ < 0.0f)
            acc = -acc;
        // Three parts: a spring toward the angle the channels gave, the pull of the lag, and
        // damping against the present velocity. fAngle must still hold the channel pose here; it
        // is overwritten at the end of the loop.
        acc = bone->fSpringForce * 150.0f * (bone->fAngle - bone->fDynAngle) + acc -
              3.0f * bone->fDampingForce * bone->fDynVelocity;
        // Keeps one violent jump of the base from throwing the bone out of control.
        acc = std::clamp(acc, -10000.0f, 10000.0f);
        bone->fDynTorque = acc;
        // Longer bones are heavier and react more slowly: length 0.1 gives 0.5. The floor of 0.25
        // keeps very short bones from reacting too strongly and a zero length from dividing by
        // zero.
        const float mass = std::max(0.25f, bone->fLength / 0.2f);
        // The velocity is updated first and the angle then uses the new value, which keeps a
        // spring steadier than using the old one.
        bone->fDynVelocity += acc / mass * dt;
        bone->fDynAngle += bone->fDynVelocity * dt;
        if (bone->fConstraints) {
            const float rest = bone->fAnimAngle.GetValue(0);
            const float lo = rest + bone->fMinConstraint;
            const float hi = rest + bone->fMaxConstraint;
            // A bone that passes a limit bounces: the overshoot is mirrored back and the velocity
            // reversed. With lo 0.2 an angle of 0.15 becomes 0.25.
            if (bone->fDynAngle < lo) {
                bone->fDynAngle = 2.0f * lo - bone->fDynAngle;
                bone->fDynVelocity = -bone->fDynVelocity;
            } else if (bone->fDynAngle > hi) {
                bone->fDynAngle = 2.0f * hi - bone->fDynAngle;
                bone->fDynVelocity = -bone->fDynVelocity;
            }
        }
        bone->fAngle = bone->fDynAngle;
    }
    if (handled)
        fSkeleton.UpdateBoneMatrix(-1);
}

// Inside a physics group the bones' bodies are driven, read back and keyed on the way
// (bonelayer_physics.cpp).
void BoneLayer::SetCurFrame(int frame)
{
    // Read before the layer moves to the new frame; StepDynamics compares it with t to recognise a
    // single step forward.
    const int previous = CurFrame();
    const int t = LayerTime(frame);
    // Called for its clearing of old body pointers, so the result is not needed. It must come
    // before the physics steps below.
    ValidateBonePhysics(frame);
    fSkeleton.fTimingOffset = TotalTimingOffset();
    for (int i = 0; i < fSkeleton.GetNumBones(); i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        if (!bone)
            continue;
        // Taken before the channel moves on. When the switch changes at this frame, the spring
        // restarts from the channel's angle with no velocity instead of resuming from an old
        // state.
        const bool dynamicsBefore = bone->fBoneDynamics.value;
        bone->fAnimPos.SetCurFrame(t);
        bone->fAnimAngle.SetCurFrame(t);
        bone->fAnimScale.SetCurFrame(t);
        bone->fIKLock.SetCurFrame(t);
        bone->fIKParentTarget.SetCurFrame(t);
        bone->fIKGlobalAngle.SetCurFrame(t);
        bone->fBoneDynamics.SetCurFrame(t);
        bone->fPhysicsMotorSpeed.SetCurFrame(t);
        PoseFromChannels(bone, ConstrainedAngle(bone, bone->fAnimAngle.value));
        if (bone->fBoneDynamics.value != dynamicsBefore) {
            bone->fDynAngle = bone->fAngle;
            bone->fDynTorque = 0.0f;
            bone->fDynVelocity = 0.0f;
        }
    }
    DriveBonePhysics(frame, t);
    // Frame 0 keeps the pose of the channels, without locks.
    if (frame >= 1)
        ApplyIKLocks(t);
    ReadBackBonePhysics(frame);
    // StepDynamics measures base and tip through the matrices, so they are rebuilt after the locks
    // and the physics read-back.
    fSkeleton.UpdateBoneMatrix(-1);
    StepDynamics(frame, t, previous);
    WriteBackBonePhysicsKeys(frame, t);
    GroupLayer::SetCurFrame(frame);
}

// ---------------------------------------------------------------------------------------------------
// Channels
// ---------------------------------------------------------------------------------------------------

void BoneLayer::GetChannelInfo(int index, QuroLayerChannel* info)
{
    if (!info)
        return;
    // The group's own channels follow the bone rows: index kBoneChannelCount becomes 0 there.
    if (index < 0 || index >= kBoneChannelCount) {
        GroupLayer::GetChannelInfo(index - kBoneChannelCount, info);
        return;
    }
    const BoneChannelRow& row = kBoneChannels[index];
    const bool bySelection = index % 2 == 1;
    const int count = bySelection ? CountSelected(fSkeleton) : fSkeleton.GetNumBones();
    InitChannelInfo(info);
    info->channelID = row.id;
    info->icon = QuroResourceImage(row.icon);
    info->name = QuroAppString(row.name);
    // The lock rows have three sub-channels per bone: the lock, the parent target and the global
    // angle. Four bones give 12.
    info->subChannelCount = index == 6 || index == 7 ? 3 * count : count;
    info->selectionBased = bySelection;
    info->isAngle = row.isAngle;
    info->showsInGraph = row.showsInGraph;
    info->drawSwitchBar = row.drawSwitchBar;
    info->separatorAfter = row.separatorAfter;
}

AnimChannel* BoneLayer::Channel(int index, int sub, QuroDoc* doc)
{
    if (index < 0 || index >= kBoneChannelCount)
        return GroupLayer::Channel(index - kBoneChannelCount, sub, doc);
    const bool lock = index == 6 || index == 7;
    // Undoes the threefold count of the lock rows: sub 7 is bone 7 / 3 = 2 and part 7 % 3 = 1, the
    // parent target.
    const int boneSub = lock ? sub / 3 : sub;
    M_Bone* bone = index % 2 == 1 ? SelectedBone(fSkeleton, boneSub) : fSkeleton.GetBone(boneSub);
    // The sign needs its own test, because -1 / 3 is 0 and would otherwise reach the first bone.
    if (!bone || sub < 0)
        return nullptr;
    switch (index / 2) {
        case 0:
            return &bone->fAnimAngle;
        case 1:
            return &bone->fAnimPos;
        case 2:
            return &bone->fAnimScale;
        case 3:
            if (sub % 3 == 0)
                return &bone->fIKLock;
            return sub % 3 == 1 ? static_cast<AnimChannel*>(&bone->fIKParentTarget) : &bone->fIKGlobalAngle;
        case 4:
            return &bone->fBoneDynamics;
        default:
            return &bone->fPhysicsMotorSpeed;
    }
}

// ---------------------------------------------------------------------------------------------------
// File section
// ---------------------------------------------------------------------------------------------------

void BoneLayer::SaveSkeleton(RV_IoStream* stream)
{
    stream->Indent();
    // LoadBoneSection recognises this word and hands the stream to the skeleton, so the two must
    // stay the same.
    stream->WriteString("skeleton");
    stream->Newline();
    fSkeleton.Save(stream);
    stream->Newline();
}

void BoneLayer::Save(RV_IoStream* stream)
{
    SaveSection(stream, "### bone layer values", [&] {
        QuroValueLine(stream, "expanded", fExpanded);
        QuroValueLine(stream, "group_mask", static_cast<int>(fGroupMask));
        QuroValueLine(stream, "depth_sort", fDepthSorted);
        QuroValueLine(stream, "distance_sort", fDistanceSorted);
        if (fLayerOrderingEnabled)
            QuroValueLine(stream, "animated_layer_order", true);
        stream->Indent();
        stream->WriteString("layer_ordering");
        stream->Newline();
        fLayerOrdering.Save(stream, true);
        SaveSkeleton(stream);
        SaveSubLayers(stream);
    });
}

// Reads a section word by word. The optional own handler sees each word first: 0 means it did not
// take the word, and another value is returned as the outcome, so a caller can add words or
// replace the ones below. An empty handler is allowed, as Load shows.
bool BoneLayer::LoadBoneSection(RV_IoStream* stream, const char* codeFile,
                                const std::function<int(RV_String&)>& own)
{
    BeginSectionLoad();
    // Drops bones from an earlier load, so a section without a skeleton leaves none behind.
    fSkeleton.Empty();
    const bool ok = LoadSection(stream, codeFile, 301, [&](RV_String& word) {
        if (own) {
            const int taken = own(word);
            if (taken != 0)
                return taken;
        }
        if (word == "skeleton")
            return fSkeleton.Load(stream) ? 1 : -1;
        return LoadGroupWord(stream, word, codeFile);
    });
    // A bone layer never runs a physics world of its own.
    fEnablePhysics.Clear(0);
    fEnablePhysics.SetValue(0, false);
    // Runs after a failed load too, so each BeginSectionLoad gets its finish before the result is
    // returned.
    FinishSectionLoad();
    return ok;
}

bool BoneLayer::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    return LoadBoneSection(stream, kBonelayerCodeFile, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Editing view
// ---------------------------------------------------------------------------------------------------

bool BoneLayer::ShowsPosed(QuroDoc* doc, bool withOffset) const
{
    // Chooses between the moved and the rest matrices. Document frame 0 shows the rest pose,
    // except with the three tools named here or, when withOffset is set, with a timing offset.
    // Without a document only the offset can make it posed.
    const RV_String tool(doc ? doc->CurrentTool() : "");
    return (doc && doc->CurFrame() >= 1) || (withOffset && TotalTimingOffset() != 0) ||
           tool == "RV_ManipulateBones" || tool == "RV_OffsetBone" || tool == "RV_BoneStrength";
}

void BoneLayer::DrawBones(QuroDoc* doc, XGraphics* g, bool active)
{
    if (!g)
        return;
    const int count = fSkeleton.GetNumBones();
    // With exactly one bone selected, its parent is drawn in a colour of its own. A root bone's
    // parent is negative and matches no index.
    int highlighted = -1;
    if (CountSelected(fSkeleton) == 1) {
        if (M_Bone* selected = SelectedBone(fSkeleton, 0))
            highlighted = selected->fParent;
    }
    const bool posed = ShowsPosed(doc, true);
    const bool smoothing = g->Smoothing();
    g->SetSmoothing(true);
    g->SetPenWidth(1);
    for (int i = 0; i < count; i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        if (!bone || HiddenAsControlled(bone, CurFrame()))
            continue;
        const bool controlled = bone->fAngleControlParent >= 0 || bone->fPosControlParent >= 0;
        // The first match wins: an inactive layer mutes everything, selection beats the parent
        // highlight, and only then are locked, controlled or dynamic bones muted.
        rgb_color colour = QuroGlobals::ElemCol;
        if (!active)
            colour = QuroGlobals::InacCol;
        else if (bone->fSelected)
            colour = QuroGlobals::SelCol;
        else if (i == highlighted)
            colour = rgb_color{102, 152, 203, 255};
        else if (bone->fIKLock.value || controlled || bone->fScaleControlParent >= 0 ||
                 bone->fBoneDynamics.value)
            colour = QuroGlobals::InacCol;
        g->SetColor(colour);

        const float L = bone->fLength;
        const float rest = RestAngle(bone);
        // In bone space, along the x axis: base, tip, two shoulders and the ends of the two limit
        // marks. A length of 2 puts the shoulders at (0.15, 0.15) and (0.15, -0.15).
        RV_Vector2 pts[6] = {
            {0.0f, 0.0f},     {L, 0.0f},       {0.075f * L, 0.075f * L}, {0.075f * L, -0.075f * L},
            {L * 0.5f, 0.0f}, {L * 0.5f, 0.0f}};
        const bool limits = bone->fSelected && bone->fConstraints;
        if (limits) {
            for (int k = 0; k < 2; k++) {
                // The points turn with the bone, so the bone's present offset from rest is taken
                // off the limit. With rest 0.5, angle 0.7 and maximum 0.3, the mark lies 0.1 from
                // the bone.
                const float turn =
                    (k == 0 ? bone->fMinConstraint : bone->fMaxConstraint) - (bone->fAngle - rest);
                pts[4 + k] = RV_Vector2(std::cos(turn) * L * 0.5f, std::sin(turn) * L * 0.5f);
            }
        }
        const RV_Matrix& layerFromBone = posed ? bone->fMovedMatrix : bone->fRestMatrix;
        for (RV_Vector2& p : pts)
            layerFromBone.Transform(p);
        const int lines[][2] = {{0, 1}, {0, 2}, {2, 1}, {0, 3}, {3, 1}, {2, 3}};
        for (const auto& line : lines)
            g->DrawLine(pts[line[0]].x, pts[line[0]].y, pts[line[1]].x, pts[line[1]].y);
        if (active && limits) {
            g->DrawLine(pts[0].x, pts[0].y, pts[4].x, pts[4].y);
            g->DrawLine(pts[0].x, pts[0].y, pts[5].x, pts[5].y);
        }
    }
    g->SetSmoothing(smoothing);
}

// The capsule: half discs of radius w around base and tip (cubic quarter arcs, control points
// 0.5625 w out), joined by the two sides.
void BoneLayer::DrawBoneRegions(QuroDoc* doc, XGraphics* g, bool active, bool physics)
{
    if (!g)
        return;
    // The timing offset is left out here, so at document frame 0 the regions can show the rest
    // pose while DrawBones shows the moved one.
    const bool posed = ShowsPosed(doc, false);
    const bool smoothing = g->Smoothing();
    g->SetSmoothing(false);
    g->SetPenWidth(1);
    for (int i = 0; i < fSkeleton.GetNumBones(); i++) {
        M_Bone* bone = fSkeleton.GetBone(i);
        // Physics regions are drawn for hidden bones too.
        if (!bone || (!physics && HiddenAsControlled(bone, CurFrame())))
            continue;
        rgb_color colour = QuroGlobals::InacCol;
        if (active && bone->fSelected)
            colour = QuroGlobals::SelCol;
        else if (active && !bone->fIKLock.value)
            colour = QuroGlobals::ElemCol;
        // Mostly transparent, so overlapping regions and the artwork below stay visible.
        colour.a = 32;
        g->SetColor(colour);

        const float L = bone->fLength;
        // A physics radius of zero counts as set; a negative one falls back to the bone's
        // strength.
        const float s = physics && bone->fPhysicsRadius > -1e-6f ? bone->fPhysicsRadius : bone->fStrength;
        float w;
        switch (fSkeleton.fBindingMode) {
            case FLEXI_BINDING:
                // The fourth root makes the width grow slowly: a bone 16 times as long is only
                // twice as wide. Length 0.25 with strength 1 gives about 0.18.
                w = std::sqrt(std::sqrt(L * 4.0f * 0.001f)) * s;
                break;
            case REGION_BINDING:
                w = L * s * 0.5f;
                break;
            default:
                // Another mode binds nothing; its region is drawn as the physics bodies size bones.
                w = L / 5.0f;
                break;
        }
        const float c = w * 0.5625f;
        RV_Vector2 arcs[4][4] = {{{-w, 0.0f}, {-w, -c}, {-c, -w}, {0.0f, -w}},
                                 {{-w, 0.0f}, {-w, c}, {-c, w}, {0.0f, w}},
                                 {{L, -w}, {L + c, -w}, {L + w, -c}, {L + w, 0.0f}},
                                 {{L, w}, {L + c, w}, {L + w, c}, {L + w, 0.0f}}};
        RV_Vector2 sides[2][2] = {{{0.0f, -w}, {L, -w}}, {{0.0f, w}, {L, w}}};
        const RV_Matrix& layerFromBone = posed ? bone->fMovedMatrix : bone->fRestMatrix;
        g->BeginShape();
        for (auto& arc : arcs) {
            for (RV_Vector2& q : arc)
                layerFromBone.Transform(q);
            g->AddBezier(arc);
        }
        for (auto& side : sides) {
            for (RV_Vector2& q : side)
                layerFromBone.Transform(q);
            g->AddLine(side);
        }
        g->EndShape();
    }
    g->SetSmoothing(smoothing);
}

void BoneLayer::DrawBonesInfluence(QuroDoc* doc, XGraphics* g, bool active)
{
    DrawBoneRegions(doc, g, active, false);
}

void BoneLayer::DrawBonesPhysicsRegions(QuroDoc* doc, XGraphics* g, bool active)
{
    const int frame = doc ? doc->CurFrame() : 0;
    // Looks upward for the nearest group with physics enabled at this frame and draws once. If
    // there is none, nothing is drawn.
    for (QuroLayer* p = Parent(); p; p = p->Parent()) {
        if (p->IsGroupType() && static_cast<GroupLayer*>(p)->IsPhysicsEnabled(frame)) {
            DrawBoneRegions(doc, g, active, true);
            return;
        }
    }
}

void BoneLayer::RefreshRestPose(QuroDoc* doc)
{
    if (!doc || doc->CurFrame() != 0)
        return;
    const RV_String tool(doc->CurrentTool());
    // These two tools are left out because posing from the channels would overwrite the bones'
    // present position, scale and angle.
    if (tool != "RV_ManipulateBones" && tool != "RV_BoneStrength")
        UpdateSkeletonFrame(CurFrame() - TotalTimingOffset());
}

void BoneLayer::DrawOwnOverlay(QuroDoc* doc, XGraphics* g)
{
    if (!ConstructionCurvesOn())
        return;
    const RV_String tool(doc ? doc->CurrentTool() : "");
    const int frame = doc ? doc->CurFrame() : 0;
    const bool boneTool =
        tool == "RV_BoneStrength" || tool == "RV_ManipulateBones" || tool == "RV_OffsetBone";
    // Regions are drawn first, so the bone outlines and the origin axis stay visible on top.
    if (boneTool && frame == 0)
        DrawBonesInfluence(doc, g, true);
    else if (IsPhysicsInEffect(frame))
        DrawBonesPhysicsRegions(doc, g, true);
    DrawBones(doc, g, true);
    DrawOriginAxis(g);
}

void BoneLayer::DrawChildOverlay(QuroDoc* doc, XGraphics* g, QuroLayer* child)
{
    const RV_String tool(doc ? doc->CurrentTool() : "");
    bool boundBone = false;
    if (tool == "RV_BindLayer") {
        const int parentBone = child->LayerParentBone();
        for (int i = 0; i < fSkeleton.GetNumBones(); i++) {
            if (M_Bone* bone = fSkeleton.GetBone(i)) {
                // Drawing changes the selection here: with the binding tool only the bone that the
                // child is bound to stays selected. A child bound to no bone clears it. This
                // happens before the quality check below, so it takes effect even when no bones
                // are drawn.
                bone->fSelected = i == parentBone;
                boundBone = boundBone || bone->fSelected;
            }
        }
    }
    const bool posingTool = tool == "RV_ManipulateBones" || tool == "RV_OffsetBone";
    const bool active = child->LayerType() == LT_VECTOR || posingTool || boundBone;
    if (!(QualityFlags() & QUALITY_PATHS) || !(QuroGlobals::QualityFlags & QUALITY_PATHS))
        return;
    if (posingTool && doc && doc->CurFrame() == 0)
        DrawBonesInfluence(doc, g, active);
    DrawBones(doc, g, active);
}

void BoneLayer::DrawMe(QuroDoc* doc, XGraphics* g, const RV_image* image, QuroLayerDrawMode* mode,
                       QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options)
{
    if (!g || !mode)
        return;
    SetCurFrameFromDoc(doc);
    // The mode object is shared with the caller, so its type is kept and put back at the end. When
    // this layer is the current one, its children are drawn as plain onion skin.
    const QuroDrawType incoming = mode->fType;
    if (mode->fType == kDrawOnionSkinSelected && currentLayer == this)
        mode->fType = kDrawOnionSkin;
    RefreshRestPose(doc);
    const bool masks = PushGroupMask(g);
    RunLayerScript();
    // The layer script and the rest pose refresh may have changed bones, so the matrices are
    // rebuilt before children or overlays use them.
    fSkeleton.UpdateBoneMatrix(-1);
    g->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(CurFrame() - TotalTimingOffset(), &parentFromLayer, doc);
    g->ApplyMatrix(parentFromLayer);

    if (mode->fType != kDrawOverlay) {
        DrawChildrenInView(doc, g, image, mode, currentLayer, status, options);
    } else if (currentLayer == this) {
        DrawOwnOverlay(doc, g);
    } else {
        for (int i = 0; i < fLayers.Count(); i++) {
            auto* child = static_cast<QuroLayer*>(fLayers[i]);
            // Other groups are still entered, because the current layer may lie deeper inside one
            // of them. Remaining layers have no overlay to show.
            if (child != currentLayer && !child->IsGroupType())
                continue;
            child->DrawMe(doc, g, image, mode, currentLayer, status, options);
            // The bones come after the child's own overlay, so they lie over it.
            if (child == currentLayer)
                DrawChildOverlay(doc, g, child);
        }
    }

    g->Pop();
    // The mask was pushed before the transform, so it is popped after it, and only if
    // PushGroupMask reported one.
    if (masks)
        g->PopMask();
    if (mode->fType == kDrawOnionSkin)
        mode->fType = incoming;
}
