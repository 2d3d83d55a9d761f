#include "lib_quro/m_skeleton.h"

#include "lib_quro/quro_readerror.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_messagesink.h"
#include "rv_scripting/rv_lua.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------------------
// Map
//   list and hierarchy       AddBone, ExpandBoneList, DeleteBone, RemapBoneOnDelete, IsBoneChild ...
//   selection                SelectConnected, IsAncestorSelected ...
//   matrices and locking     ApplyControls, UpdateBoneMatrix, ComputeBoneMatrices, LockBone
//   dynamics and text block  SaveDynamics, RestoreDynamics, Save, Load
// ---------------------------------------------------------------------------------------------------

namespace {

constexpr float kMSkeletonTwoPi = 2.0f * RV_Math::kPi;

RV_Vector2 Apply(const RV_Matrix& m, RV_Vector2 p)
{
    m.Transform(p);
    return p;
}

// An angle in radians brought into [0, 2 pi] by whole turns; a non-finite angle gives 0.
float ZeroToTwoPi(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    // A far angle first by its exact remainder: the float product below is off by more than a turn
    // there, and the steps after it would then never end.
    a = RV_Math::FewTurnsFrom(a, 0.0f, kMSkeletonTwoPi);
    if (a > kMSkeletonTwoPi || a < 0.0f)
        a -= kMSkeletonTwoPi * std::floor(a / kMSkeletonTwoPi);
    while (a > kMSkeletonTwoPi)
        a -= kMSkeletonTwoPi;
    while (a < 0.0f)
        a += kMSkeletonTwoPi;
    return a;
}

float MSkeletonRestAngle(M_Bone* bone)
{
    return bone->fAnimAngle.GetValue(bone->fAnimAngle.GetKeyWhen(0));
}

RV_Vector2 RestPos(M_Bone* bone)
{
    return bone->fAnimPos.GetValue(bone->fAnimPos.GetKeyWhen(0));
}

float RestScale(M_Bone* bone)
{
    return bone->fAnimScale.GetValue(bone->fAnimScale.GetKeyWhen(0));
}

// A deleted bone and every object of it that scripts can hold (its fields of class type) are cut
// loose, so a kept reference raises "invalid 'self' ..." instead of reaching freed memory.
void ForgetScriptObjects(M_Bone* bone)
{
    void* const objects[] = {bone,
                             &bone->fName,
                             &bone->fPosControlScale,
                             &bone->fPhysicsMotorSpeed,
                             &bone->fOffset,
                             &bone->fAnimPos,
                             &bone->fAnimAngle,
                             &bone->fAnimScale,
                             &bone->fPos,
                             &bone->fTempPos,
                             &bone->fIKLock,
                             &bone->fIKParentTarget,
                             &bone->fIKGlobalAngle,
                             &bone->fBoneDynamics,
                             &bone->fRestMatrix,
                             &bone->fMovedMatrix,
                             &bone->fPtMatrix};
    RV_Lua::ForgetObjects(objects, static_cast<int>(sizeof(objects) / sizeof(objects[0])));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// List and hierarchy
// ---------------------------------------------------------------------------------------------------

M_Skeleton::M_Skeleton()
    : fBindingMode(FLEXI_BINDING), fTimingOffset(0), fNumBones(0), fMaxBones(2), fBones(new M_Bone*[2]())
{}

M_Skeleton::~M_Skeleton()
{
    Empty();
}

M_Bone* M_Skeleton::GetBone(int id) const
{
    if (id < 0 || id >= fNumBones)
        return nullptr;
    return fBones[id];
}

int M_Skeleton::GetBoneID(const M_Bone* bone) const
{
    if (!bone)
        return -1;
    for (int i = 0; i < fNumBones; i++) {
        if (fBones[i] == bone)
            return i;
    }
    return -1;
}

void M_Skeleton::AddBone(M_Bone* bone)
{
    if (!bone)
        return;
    if (fNumBones >= fMaxBones)
        ExpandBoneList(fMaxBones * 2);
    if (QuroGlobals::AutoNaming && bone->fName.IsEmpty()) {
        RV_String name;
        name = fNumBones + 1;
        bone->SetName(name);
    }
    bone->fSkeleton = this;
    fBones[fNumBones++] = bone;
}

M_Bone* M_Skeleton::AddBone(int frame)
{
    M_Bone* bone = new M_Bone(frame);
    AddBone(bone);
    return bone;
}

void M_Skeleton::ExpandBoneList(int n)
{
    n = std::max(n, std::max(fNumBones, 1));
    if (n == fMaxBones)
        return;
    std::unique_ptr<M_Bone*[]> bones(new M_Bone*[n]());
    for (int i = 0; i < fNumBones; i++)
        bones[i] = fBones[i];
    fBones = std::move(bones);
    fMaxBones = n;
}

void M_Skeleton::Empty()
{
    for (int i = 0; i < fMaxBones; i++) {
        delete fBones[i];
        fBones[i] = nullptr;
    }
    fNumBones = 0;
}

void M_Skeleton::AbandonBones()
{
    for (int i = 0; i < fMaxBones; i++)
        fBones[i] = nullptr;
    fNumBones = 0;
}

M_Bone* M_Skeleton::ParentOf(const M_Bone* bone) const
{
    const int p = bone->fParent;
    if (p < 0 || p >= fNumBones || fBones[p] == bone)
        return nullptr;
    return fBones[p];
}

void M_Skeleton::DeleteBone(int id, int leaveHole)
{
    if (id < 0 || id >= fNumBones || !fBones[id]) {
        RV_ReportError("M_Skeleton:DeleteBone - out of range");
        return;
    }
    M_Bone* doomed = fBones[id];
    M_Bone* grand = ParentOf(doomed);
    const int g = grand ? doomed->fParent : -1;

    // Each pass settles every reference to id; a second pass only confirms.
    for (int pass = 0; pass <= fNumBones + 1; pass++) {
        bool changed = false;
        for (int i = 0; i < fNumBones; i++) {
            M_Bone* bone = fBones[i];
            if (!bone || i == id)
                continue;
            int* controls[] = {&bone->fAngleControlParent, &bone->fPosControlParent,
                               &bone->fScaleControlParent};
            for (int* c : controls) {
                if (*c == id) {
                    *c = -1;
                    changed = true;
                }
            }
            if (bone->fParent != id)
                continue;
            // Re-hang on the grandparent with the rest base and tip kept in layer space.
            RV_Vector2 base = Apply(bone->fRestMatrix, RV_Vector2(0.0f, 0.0f));
            RV_Vector2 tip = Apply(bone->fRestMatrix, RV_Vector2(bone->fLength, 0.0f));
            if (grand) {
                RV_Matrix grandFromLayer = grand->fRestMatrix;
                grandFromLayer.Invert();
                grandFromLayer.Transform(base);
                grandFromLayer.Transform(tip);
            }
            bone->fAnimPos.SetValue(0, base);
            bone->fAnimAngle.SetValue(0, ZeroToTwoPi(std::atan2(tip.y - base.y, tip.x - base.x)));
            bone->fParent = g;
            changed = true;
            UpdateBoneMatrix(-1);
        }
        if (!changed)
            break;
    }

    ForgetScriptObjects(doomed);
    delete doomed;
    fBones[id] = nullptr;
    if (leaveHole == 0)
        CloseGaps();
}

void M_Skeleton::CloseGaps()
{
    for (;;) {
        int hole = -1;
        for (int i = 0; i < fNumBones; i++) {
            if (!fBones[i]) {
                hole = i;
                break;
            }
        }
        if (hole < 0)
            break;
        for (int i = hole; i + 1 < fNumBones; i++)
            fBones[i] = fBones[i + 1];
        const int oldCount = fNumBones;
        fBones[--fNumBones] = nullptr;
        // A reference to the empty slot names no bone; one past the old count keeps its value.
        for (int i = 0; i < fNumBones; i++) {
            M_Bone* bone = fBones[i];
            if (!bone)
                continue;
            int* refs[] = {&bone->fParent, &bone->fAngleControlParent, &bone->fPosControlParent,
                           &bone->fScaleControlParent};
            for (int* r : refs) {
                if (*r == hole)
                    *r = -1;
                else if (*r > hole && *r < oldCount)
                    --*r;
            }
        }
    }
}

// A delete that would do nothing (id out of range) keeps every reference as it is.
int M_Skeleton::RemapBoneOnDelete(int deletedID, int refID) const
{
    if (refID < 0 || refID >= fNumBones)
        return -1;
    const M_Bone* deleted = GetBone(deletedID);
    if (!deleted)
        return refID;
    int result = refID;
    if (refID == deletedID)
        result = ParentOf(deleted) ? deleted->fParent : -1;
    if (result > deletedID)
        result--;
    return result;
}

// Ids at or above the count, and empty slots, count as -1.
bool M_Skeleton::IsBoneChild(int a, int b) const
{
    if (!GetBone(a) || !GetBone(b))
        return false;
    int cur = b;
    for (int steps = 0; steps <= fNumBones; steps++) {
        if (cur == a)
            return true;
        const M_Bone* bone = GetBone(cur);
        if (!bone)
            return false;
        cur = bone->fParent;
        if (cur < 0)
            return false;
    }
    return false;
}

int M_Skeleton::GetFirstChildBone(int id, bool skipControlled) const
{
    if (id < 0 || id >= fNumBones) {
        RV_ReportError("M_Skeleton:GetFirstChildBone - out of range");
        return -1;
    }
    for (int i = 0; i < fNumBones; i++) {
        const M_Bone* bone = fBones[i];
        if (bone && bone->fParent == id && !(skipControlled && !IsFree(bone)))
            return i;
    }
    return -1;
}

int M_Skeleton::CountBoneChildren(int id, bool skipControlled) const
{
    if (id < 0 || id >= fNumBones) {
        RV_ReportError("M_Skeleton:CountBoneChildren - out of range");
        return 0;
    }
    int count = 0;
    for (int i = 0; i < fNumBones; i++) {
        const M_Bone* bone = fBones[i];
        if (bone && bone->fParent == id && !(skipControlled && !IsFree(bone)))
            count++;
    }
    return count;
}

bool M_Skeleton::IsFree(const M_Bone* bone)
{
    return bone->fAngleControlParent < 0 && bone->fPosControlParent < 0 && bone->fScaleControlParent < 0 &&
           !bone->fBoneDynamics.value;
}

// ---------------------------------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------------------------------

int M_Skeleton::SelectedBoneID() const
{
    for (int i = 0; i < fNumBones; i++) {
        if (fBones[i] && fBones[i]->fSelected)
            return i;
    }
    return -1;
}

void M_Skeleton::SelectNone()
{
    for (int i = 0; i < fNumBones; i++) {
        if (fBones[i])
            fBones[i]->fSelected = false;
    }
}

void M_Skeleton::SelectAll()
{
    for (int i = 0; i < fNumBones; i++) {
        if (fBones[i])
            fBones[i]->fSelected = true;
    }
}

void M_Skeleton::SelectInverse()
{
    for (int i = 0; i < fNumBones; i++) {
        if (fBones[i])
            fBones[i]->fSelected = !fBones[i]->fSelected;
    }
}

// Every pass that changes something selects at least one more bone, so at most fNumBones + 1 passes.
void M_Skeleton::SelectConnected()
{
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = 0; i < fNumBones; i++) {
            M_Bone* bone = fBones[i];
            if (!bone || !bone->fSelected)
                continue;
            M_Bone* parent = ParentOf(bone);
            if (parent && !parent->fSelected) {
                parent->fSelected = true;
                changed = true;
            }
        }
        for (int i = 0; i < fNumBones; i++) {
            if (!fBones[i] || !fBones[i]->fSelected)
                continue;
            for (int j = 0; j < fNumBones; j++) {
                if (fBones[j] && !fBones[j]->fSelected && IsBoneChild(i, j)) {
                    fBones[j]->fSelected = true;
                    changed = true;
                }
            }
        }
    }
}

// A parent id naming no bone (or the bone itself) ends the walk as a root does.
bool M_Skeleton::IsAncestorSelected(int id) const
{
    const M_Bone* bone = GetBone(id);
    if (!bone) {
        RV_ReportError("M_Skeleton:IsAncestorSelected - out of range");
        return true;
    }
    for (int steps = 0; steps < fNumBones; steps++) {
        bone = ParentOf(bone);
        if (!bone)
            return false;
        if (bone->fSelected)
            return true;
    }
    return false;  // a parent cycle without a selected bone
}

// ---------------------------------------------------------------------------------------------------
// Matrices and locking
// ---------------------------------------------------------------------------------------------------

void M_Skeleton::ApplyControls()
{
    for (int i = 0; i < fNumBones; i++) {
        M_Bone* bone = fBones[i];
        if (!bone)
            continue;
        // A copied angle keeps to the bone's limits; the posed angle of other bones is the layer's.
        M_Bone* c = GetBone(bone->fAngleControlParent);
        if (c) {
            const float rest = MSkeletonRestAngle(bone);
            bone->fAngle = (c->fAngle - MSkeletonRestAngle(c)) * bone->fAngleControlScale + rest;
            if (bone->fConstraints) {
                if (rest + bone->fMinConstraint > bone->fAngle)
                    bone->fAngle = rest + bone->fMinConstraint;
                else if (bone->fAngle > rest + bone->fMaxConstraint)
                    bone->fAngle = rest + bone->fMaxConstraint;
            }
        }
        c = GetBone(bone->fPosControlParent);
        if (c) {
            RV_Vector2 d = c->fPos - RestPos(c);
            d.x *= bone->fPosControlScale.x;
            d.y *= bone->fPosControlScale.y;
            bone->fPos = RestPos(bone) + d;
        }
        c = GetBone(bone->fScaleControlParent);
        if (c)
            bone->fScale = (c->fScale - RestScale(c)) * bone->fScaleControlScale + RestScale(bone);
    }
}

// Updating one bone is a call that updates its unfinished ancestors first, each of those calls
// applying the controls again before any matrix is computed. Done without recursion: the controls
// run once per bone of that chain, then the topmost unfinished ancestor is computed until the bone
// itself is. Walks are bounded by the bone count (a parent cycle ends one arbitrarily).
void M_Skeleton::UpdateBoneMatrix(int id)
{
    bool anyControl = false;
    for (int i = 0; i < fNumBones && !anyControl; i++) {
        const M_Bone* b = fBones[i];
        anyControl = b && (GetBone(b->fAngleControlParent) || GetBone(b->fPosControlParent) ||
                           GetBone(b->fScaleControlParent));
    }
    // Without control bones the controls change nothing, so they need not run again per ancestor.
    auto updateChain = [&](M_Bone* bone) {
        int unfinished = 0;
        for (M_Bone* p = ParentOf(bone); p && !p->fMatrixUpdated && unfinished < fNumBones; p = ParentOf(p))
            unfinished++;
        const int runs = anyControl ? unfinished + 1 : 0;
        for (int r = 0; r < runs; r++)
            ApplyControls();
        for (int done = 0; done < unfinished; done++) {
            M_Bone* top = bone;
            for (int steps = 0; steps < fNumBones; steps++) {
                M_Bone* p = ParentOf(top);
                if (!p || p->fMatrixUpdated)
                    break;
                top = p;
            }
            if (top == bone)
                break;
            ComputeBoneMatrices(top);
        }
        ComputeBoneMatrices(bone);
    };

    // An id at or above the count stands for -1: every bone.
    if (id >= 0 && id < fNumBones) {
        if (M_Bone* bone = GetBone(id))
            updateChain(bone);
        return;
    }

    if (anyControl)
        ApplyControls();
    for (int i = 0; i < fNumBones; i++) {
        if (fBones[i])
            fBones[i]->fMatrixUpdated = false;
    }
    for (int i = 0; i < fNumBones; i++) {
        if (fBones[i] && !fBones[i]->fMatrixUpdated)
            updateChain(fBones[i]);
    }
    for (int i = 0; i < fNumBones; i++) {
        M_Bone* bone = fBones[i];
        if (!bone)
            continue;
        bone->fRestBase = Apply(bone->fRestMatrix, RV_Vector2(0.0f, 0.0f));
        bone->fRestTip = Apply(bone->fRestMatrix, RV_Vector2(bone->fLength, 0.0f));
    }
}

// Builders post-multiply, so the operation written last acts on a point first.
void M_Skeleton::ComputeBoneMatrices(M_Bone* bone)
{
    float restAngle = bone->fAnimAngle.GetValue(0);
    if (fTimingOffset < 0 && bone->fAnimAngle.HasKey(fTimingOffset))
        restAngle = bone->fAnimAngle.GetValue(fTimingOffset);

    float parentScale = 1.0f;
    RV_Matrix layerFromParentRest;
    RV_Matrix movedStart;
    RV_Matrix ptStart;
    if (M_Bone* parent = ParentOf(bone)) {
        parentScale = parent->fScale;
        layerFromParentRest = parent->fRestMatrix;
        movedStart = parent->fUnscaledMovedMatrix;
        ptStart = parent->fUnscaledPtMatrix;
    }

    const RV_Vector2 restPos = RestPos(bone);
    RV_Vector2 posed = bone->fPos + bone->fOffset;
    posed.x *= parentScale;
    const RV_Vector2 shift = Apply(layerFromParentRest, posed) - Apply(layerFromParentRest, restPos);

    bone->fRestMatrix = layerFromParentRest;
    bone->fRestMatrix.Translate(restPos.x, restPos.y, 0.0f);
    bone->fRestMatrix.Rotate(2, restAngle);

    bone->fUnscaledMovedMatrix = movedStart;
    bone->fUnscaledMovedMatrix.Translate(posed.x, posed.y, 0.0f);
    bone->fUnscaledMovedMatrix.Rotate(2, bone->fAngle);
    bone->fMovedMatrix = bone->fUnscaledMovedMatrix;
    bone->fMovedMatrix.Scale(bone->fScale, 1.0f, 1.0f);

    const RV_Vector2 base = Apply(bone->fRestMatrix, RV_Vector2(0.0f, 0.0f));
    const RV_Vector2 tip = Apply(bone->fRestMatrix, RV_Vector2(bone->fLength, 0.0f));
    const float restDir = std::atan2(tip.y - base.y, tip.x - base.x);
    const float turn = bone->fAngle - restAngle;

    // Stretch along the rest direction about the rest base, turn by the angle change, follow the base.
    bone->fPtMatrix = ptStart;
    bone->fPtMatrix.Translate(shift.x, shift.y, 0.0f);
    bone->fPtMatrix.Translate(base.x, base.y, 0.0f);
    bone->fPtMatrix.Rotate(2, turn);
    bone->fPtMatrix.Rotate(2, restDir);
    bone->fPtMatrix.Scale(bone->fScale, 1.0f, 1.0f);
    bone->fPtMatrix.Rotate(2, -restDir);
    bone->fPtMatrix.Translate(-base.x, -base.y, 0.0f);

    bone->fUnscaledPtMatrix = ptStart;
    bone->fUnscaledPtMatrix.Translate(shift.x, shift.y, 0.0f);
    bone->fUnscaledPtMatrix.Translate(base.x, base.y, 0.0f);
    bone->fUnscaledPtMatrix.Rotate(2, turn);
    bone->fUnscaledPtMatrix.Translate(-base.x, -base.y, 0.0f);

    bone->fMatrixUpdated = true;
}

void M_Skeleton::LockBone(int id, int frame)
{
    M_Bone* bone = GetBone(id);
    if (!bone)
        return;
    M_Bone* parent = ParentOf(bone);
    if (!parent)
        return;
    bone->fIKLock.SetValue(frame, true);
    bone->fIKParentTarget.SetValue(frame, Apply(parent->fMovedMatrix, RV_Vector2(parent->fLength, 0.0f)));
    const RV_Vector2 base = Apply(bone->fMovedMatrix, RV_Vector2(0.0f, 0.0f));
    const RV_Vector2 tip = Apply(bone->fMovedMatrix, RV_Vector2(bone->fLength, 0.0f));
    bone->fIKGlobalAngle.SetValue(frame, ZeroToTwoPi(std::atan2(tip.y - base.y, tip.x - base.x)));
}

void M_Skeleton::UnlockBone(int id, int frame)
{
    M_Bone* bone = GetBone(id);
    if (!bone)
        return;
    bone->fIKLock.SetValue(frame, false);
    bone->fIKParentTarget.SetValue(frame, bone->fIKParentTarget.GetValue(frame));
    bone->fIKGlobalAngle.SetValue(frame, bone->fIKGlobalAngle.GetValue(frame));
}

// ---------------------------------------------------------------------------------------------------
// Dynamics state
// ---------------------------------------------------------------------------------------------------

//   <bone count>
//   base.x base.y tip.x tip.y angle torque velocity        per bone with dynamics on
void M_Skeleton::SaveDynamics(RV_MemStream* stream)
{
    if (!stream)
        return;
    if (!stream->IsOpen() && stream->OpenWrite(128) != 0)
        return;
    stream->SetVersion(gProjFileVersion);
    stream->Rewind();
    stream->Write(fNumBones);
    stream->Newline();
    for (int i = 0; i < fNumBones; i++) {
        const M_Bone* bone = fBones[i];
        if (!bone || !bone->fBoneDynamics.value)
            continue;
        stream->Write(bone->fDynLastBase);
        stream->Space();
        stream->Write(bone->fDynLastTip);
        stream->Space();
        stream->Write(bone->fDynAngle);
        stream->Space();
        stream->Write(bone->fDynTorque);
        stream->Space();
        stream->Write(bone->fDynVelocity);
        stream->Newline();
    }
}

void M_Skeleton::RestoreDynamics(RV_MemStream* stream)
{
    if (!stream || !stream->IsOpen())
        return;
    stream->Rewind();
    int count;
    if (!stream->Read(&count) || count != fNumBones)
        return;
    for (int i = 0; i < fNumBones; i++) {
        M_Bone* bone = fBones[i];
        if (!bone || !bone->fBoneDynamics.value)
            continue;
        stream->Read(&bone->fDynLastBase);
        stream->Read(&bone->fDynLastTip);
        stream->Read(&bone->fDynAngle);
        stream->Read(&bone->fDynTorque);
        stream->Read(&bone->fDynVelocity);
    }
}

// ---------------------------------------------------------------------------------------------------
// Text block
// ---------------------------------------------------------------------------------------------------

// The reader takes only parents that name another bone and form no cycle; the parents a script wrote
// otherwise are written as -1 (each cycle cut at the bone where a walk closes it), and kept in memory.
std::vector<int> M_Skeleton::SavedParents() const
{
    const int n = fNumBones;
    std::vector<int> parent(static_cast<size_t>(n), -1);
    for (int j = 0; j < n; j++) {
        if (fBones[j] && ParentOf(fBones[j]))
            parent[j] = fBones[j]->fParent;
    }
    // 0 not seen, 1 on the current walk, 2 reaches a root.
    std::vector<char> state(static_cast<size_t>(n), 0);
    std::vector<int> walk;
    for (int j = 0; j < n; j++) {
        walk.clear();
        int cur = j;
        while (cur >= 0 && state[cur] == 0) {
            state[cur] = 1;
            walk.push_back(cur);
            cur = parent[cur];
        }
        if (cur >= 0 && state[cur] == 1)
            parent[cur] = -1;  // the walk came back to cur: it becomes a root
        for (int k : walk)
            state[k] = 2;
    }
    return parent;
}

//   [
//       binding_mode <mode>
//       bones <count>
//           <bone text form>            per bone
//   ]
void M_Skeleton::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    CloseGaps();
    stream->Indent();
    stream->Write("[");
    stream->Newline();
    stream->PushIndent();
    stream->Indent();
    stream->Write("binding_mode ");
    stream->Write(fBindingMode);
    stream->Newline();
    stream->Indent();
    stream->Write("bones ");
    stream->Write(fNumBones);
    stream->Newline();
    stream->PushIndent();
    const std::vector<int> parents = SavedParents();
    for (int i = 0; i < fNumBones; i++) {
        M_Bone* bone = fBones[i];
        const int written = bone->fParent;
        bone->fParent = parents[i];
        bone->Save(stream);
        bone->fParent = written;
    }
    stream->PopIndent();
    stream->PopIndent();
    stream->Indent();
    stream->Write("]");
    stream->Newline();
}

// Parents of the bones in [first, first + count) must be -1 or another bone below first + count, and
// no chain of parents may return to a bone. States: 0 not seen, 1 on the current walk, 2 reaches a root.
bool M_Skeleton::ParentsValid(int first, int count) const
{
    const int total = first + count;
    std::vector<char> state(static_cast<size_t>(total), 0);
    for (int j = first; j < total; j++) {
        const int p = fBones[j]->fParent;
        if (p < -1 || p >= total || p == j)
            return false;
    }
    for (int j = first; j < total; j++) {
        int cur = j;
        while (cur >= 0 && state[cur] == 0) {
            state[cur] = 1;
            const M_Bone* bone = fBones[cur];
            cur = bone ? bone->fParent : -1;
            if (cur >= total)
                cur = -1;
        }
        if (cur >= 0 && state[cur] == 1)
            return false;
        for (int k = j; k >= 0 && state[k] == 1;) {
            state[k] = 2;
            const M_Bone* bone = fBones[k];
            k = bone ? bone->fParent : -1;
            if (k >= total)
                k = -1;
        }
    }
    return true;
}

bool M_Skeleton::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    const int oldCount = fNumBones;
    int pending = 0;
    auto dropPending = [&]() {
        for (int k = 0; k < pending; k++) {
            delete fBones[oldCount + k];
            fBones[oldCount + k] = nullptr;
        }
        pending = 0;
    };
    auto fail = [&](bool) {
        dropPending();
        return false;
    };

    for (RV_String word; QuroNextSectionWord(stream, &word);) {
        if (word == "binding_mode") {
            if (!stream->Read(&fBindingMode))
                return fail(QURO_READ_ERROR(stream));
        } else if (word == "bones") {
            int n;
            if (!stream->Read(&n) || n < 0)
                return fail(QURO_READ_ERROR(stream));
            // Even the shortest bone text (oldest version, empty channel blocks) takes over 32 bytes.
            const int64_t remaining =
                std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
            if (static_cast<int64_t>(n) * 32 > remaining)
                return fail(QURO_READ_ERROR(stream));
            dropPending();
            if (static_cast<int64_t>(fMaxBones) <= static_cast<int64_t>(oldCount) + n)
                ExpandBoneList(2 * (oldCount + n));
            for (int k = 0; k < n; k++) {
                M_Bone* bone = new M_Bone(0);
                bone->fSkeleton = this;
                fBones[oldCount + k] = bone;
                pending = k + 1;
                if (!bone->Load(stream, oldCount))
                    return fail(QURO_READ_ERROR(stream));
            }
        } else {
            return fail(QuroUnknownKeyword(stream, word));
        }
    }

    if (!ParentsValid(oldCount, pending))
        return fail(QURO_READ_ERROR(stream));
    fNumBones += pending;
    return true;
}
