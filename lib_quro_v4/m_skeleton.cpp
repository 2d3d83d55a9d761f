/*
 * Reads old skeleton blocks into bones and writes the bones as the current block. M_Skeleton::Load
 * collects the new bones in a list of its own, M_Bone::Load shifts their links by the number of
 * bones already held, and LinksValid checks the links before the bones move into fBones. A parent
 * chain that came through Load therefore stays in range and ends at -1. Save writes the bones in
 * index order, which the links depend on.
 */
#include "lib_quro_v4/m_skeleton.h"

#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace quro_v4 {

namespace {

// A bone record takes its quoted name and a dozen numbers at the least.
constexpr int kMinBoneBytes = 16;

}  // namespace

M_Bone::M_Bone()
{
    fAnimAngle.Set(0, RV_Math::kPi / 2.0f);
    fAnimScale.Set(0, 1.0f);
}

bool M_Bone::Load(RV_IoStream* s, bool selection, int base)
{
    // A version 8 record has neither the scale control nor the scale channel; those fields then
    // keep parent -1, scale 1 and the constructor's key of 1 at frame 0.
    const bool scaleControl = s->Version() >= 9;
    if (!ReadLegacyQuote(s, 256, &fName) || !s->ReadInt(&fParent) || !s->ReadInt(&fAngleControlParent) ||
        !s->ReadFloat(&fAngleControlScale) || !s->ReadInt(&fPosControlParent) ||
        !s->ReadVector2(&fPosControlScale))
        return false;
    if (scaleControl && (!s->ReadInt(&fScaleControlParent) || !s->ReadFloat(&fScaleControlScale)))
        return false;
    // Indices in the file count from the block's own first bone. With 3 bones already held, base
    // is 3, so parent 0 becomes 3 and parent 2 becomes 5. -1 stays -1, and lower values go on
    // unchanged to LinksValid, which refuses them.
    for (int32_t* index : {&fParent, &fAngleControlParent, &fPosControlParent, &fScaleControlParent}) {
        // Beyond int it is out of range anyway: the skeleton's check refuses INT_MAX.
        if (*index >= 0)
            *index = static_cast<int32_t>(std::min<int64_t>(INT_MAX, static_cast<int64_t>(*index) + base));
    }
    if (selection && !s->ReadBool(&fSelected))
        return false;
    if (!s->ReadFloat(&fLength) || !s->ReadBool(&fConstraints) || !s->ReadFloat(&fMinConstraint) ||
        !s->ReadFloat(&fMaxConstraint))
        return false;
    if (!fAnimPos.Load(s) || !fAnimAngle.Load(s))
        return false;
    if (scaleControl && !fAnimScale.Load(s))
        return false;
    return fIKLock.Load(s) && fIKParentTarget.Load(s) && fIKGlobalAngle.Load(s);
}

void M_Bone::Save(RV_IoStream* s, bool selection)
{
    s->Tab();
    s->WriteQuoteString(fName);
    s->Space();
    auto field = [s](const auto& v) {
        s->Write(v);
        s->Space();
    };
    field(fParent);
    field(fAngleControlParent);
    field(fAngleControlScale);
    field(fPosControlParent);
    field(fPosControlScale);
    field(fScaleControlParent);
    field(fScaleControlScale);
    if (selection)
        field(fSelected);
    field(fLength);
    s->WriteString("1");
    s->Newline();
    s->WriteString("0 0");
    s->Newline();
    s->Tab();
    field(fConstraints);
    field(fMinConstraint);
    s->WriteFloat(fMaxConstraint);
    s->Newline();
    s->Tab();
    s->WriteString("false 1 1 1 ");
    AnimChannel* channels[] = {&fAnimPos, &fAnimAngle,      &fAnimScale,
                               &fIKLock,  &fIKParentTarget, &fIKGlobalAngle};
    // The scale channel is written for a bone read at version 8 too, with its key of 1 at frame 0.
    for (AnimChannel* c : channels) {
        s->Tab();
        s->Tab();
        c->Save(s);
    }
}

M_Bone* M_Skeleton::GetBone(int i) const
{
    return i >= 0 && i < GetNumBones() ? fBones[i].get() : nullptr;
}

bool M_Skeleton::Load(RV_IoStream* s)
{
    if (!s)
        return false;
    const int base = GetNumBones();
    std::vector<std::unique_ptr<M_Bone>> added;
    bool selection = false;
    bool seenBones = false;

    if (!OpenLegacyBlock(s, "cSkeleton"))
        return false;
    char word[64];
    for (;;) {
        const BlockStep step = NextBlockWord(s, "end_cSkeleton", &selection, word);
        if (step == kBlockFail)
            return false;
        if (step == kBlockEnd)
            break;
        // "num_bones" given twice is damage, not an old form.
        if (std::strcmp(word, "num_bones") != 0 || seenBones)
            return false;
        seenBones = true;
        int count;
        // The count is checked against the smallest record size before any bone is made, so one
        // that does not fit ends the load before the loop.
        if (!s->ReadInt(&count) || !CountFits(s, count, kMinBoneBytes))
            return false;
        for (int i = 0; i < count; i++) {
            std::unique_ptr<M_Bone> bone(new M_Bone());
            if (!bone->Load(s, selection, base))
                return false;
            added.push_back(std::move(bone));
        }
    }
    // The check waits for the last bone because a bone may name a parent that comes later in the
    // block.
    if (!LinksValid(added))
        return false;
    // fBones changes only from here on, so a failure above leaves the skeleton as it was.
    for (auto& bone : added)
        fBones.push_back(std::move(bone));
    return true;
}

// Every link of the new bones lies inside the skeleton they complete, no bone is its own parent and
// following parents from any new bone ends at -1 (old bones were checked when they came).
bool M_Skeleton::LinksValid(const std::vector<std::unique_ptr<M_Bone>>& added) const
{
    const int base = GetNumBones();
    const int total = base + static_cast<int>(added.size());
    auto bone = [&](int i) -> const M_Bone& {
        return i < base ? *fBones[i] : *added[static_cast<size_t>(i - base)];
    };
    for (int i = base; i < total; i++) {
        const M_Bone& b = bone(i);
        for (int32_t link : {b.fParent, b.fAngleControlParent, b.fPosControlParent, b.fScaleControlParent}) {
            if (link < -1 || link >= total)
                return false;
        }
    }
    // Each chain is walked once: 1 marks bones on the chain being walked, 2 bones known to end at -1.
    std::vector<char> state(static_cast<size_t>(total), 0);
    // With parents 0 -> 1 -> 2 -> -1 the first walk marks all three bones 1 and ends at -1, then
    // the second loop turns them to 2, so the walks from 1 and 2 stop at once. With 0 -> 1 -> 0
    // the walk comes back to bone 0 while it is still marked 1, and the block is refused.
    for (int i = base; i < total; i++) {
        int p = i;
        while (p >= 0 && state[static_cast<size_t>(p)] == 0) {
            state[static_cast<size_t>(p)] = 1;
            p = bone(p).fParent;
        }
        if (p >= 0 && state[static_cast<size_t>(p)] == 1)
            return false;
        for (int q = i; q >= 0 && state[static_cast<size_t>(q)] == 1; q = bone(q).fParent)
            state[static_cast<size_t>(q)] = 2;
    }
    return true;
}

void M_Skeleton::Save(RV_IoStream* s, bool selection)
{
    if (!s)
        return;
    s->WriteString("[");
    s->Newline();
    s->Newline();
    s->WriteString("bones ");
    s->WriteInt(GetNumBones());
    s->Newline();
    for (auto& bone : fBones)
        bone->Save(s, selection);
    s->Newline();
    s->WriteString("]");
    s->Newline();
}

}  // namespace quro_v4
