// An actor's legacy channel records, its block in the scene text and the filter deciding which
// actors a save writes, its storage information and owning figure, and the small switches the
// rest of the engine flips: on/off, selection, inclusion, depth cueing and colour.
#include "QEngine/QEActor3D.h"

#include "Base/BFile.h"
#include "Base/BMatrix.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEBaseProp.h"
#include "QEngine/QEChannelsBlockCommands.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QELocalNames.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <vector>

namespace {

const float kDegToRad = 0.017453292f;
// gIOFlags: only actors of switched-on IK chains are written.
const uint32_t kIOOnChainsOnly = 0x400000;

bool IsDeformerZoneOrBaseProp(const QEActor3D* actor)
{
    return actor->IsKindOf(QESceneObject::kDeformerPropKind) ||
           actor->IsKindOf(QESceneObject::kZonePropKind) || actor->GetType() == QEBaseProp::kID;
}

// The channel a legacy record names: by internal name, else by the legacy names of the rotations,
// the translations (localised, then universal) and the uniform scale.
QEParm* FindLegacyChannel(const QEActor3D* actor, const char* name)
{
    if (QEParm* parm = actor->FindParmByInternalName(name))
        return parm;
    struct Legacy {
        const char* name;
        int code;
    };
    const Legacy legacy[] = {{gStrArray[41], 1}, {gStrArray[42], 2}, {gStrArray[43], 3}, {gStrArray[44], 4},
                             {gStrArray[45], 5}, {gStrArray[46], 6}, {"xtran", 4},       {"ytran", 5},
                             {"ztran", 6},       {gStrArray[37], 10}};
    for (const Legacy& l : legacy) {
        if (l.name[0] != '\0' && strcasecmp(name, l.name) == 0)
            return actor->FindParmByCode(l.code);
    }
    return nullptr;
}

}  // namespace

int QEActor3D::DoRead(BFile* file)
{
    if (file == nullptr)
        return -1;
    long records = 0;
    if (!file->getlong(&records))
        return -1;
    std::vector<int> fileOrder;  // rotation axes in the order their records came
    for (long r = 0; r < records; ++r) {
        char kind[33] = {}, name[33] = {};
        if (!file->getword(kind, sizeof kind) || !file->getword(name, sizeof name))
            return -1;
        MakeLocalName(name, sizeof name);
        if (std::strcmp(kind, "PARM") != 0)
            continue;
        QEParm* parm = FindLegacyChannel(this, name);
        if (parm != nullptr) {
            parm->DoRead(file);
            const int code = parm->GetChannelCode();
            if (code >= 1 && code <= 3)
                fileOrder.push_back(code - 1);
            continue;
        }
        // A channel the actor lacks: its values and limits are passed over.
        const int frames = gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
        const int skip = frames + 2 + (gFileVersion > 1.1f ? 1 : 0);
        float ignored = 0.0f;
        for (int i = 0; i < skip; ++i) {
            if (!file->getfloat(&ignored))
                break;
        }
    }
    long order[3];
    QEParm* rot[3] = {nullptr, nullptr, nullptr};
    GetGimbal(order, &rot[0], &rot[1], &rot[2]);
    if (fileOrder.size() == 3 && rot[0] != nullptr && rot[1] != nullptr && rot[2] != nullptr &&
        (fileOrder[0] != order[0] || fileOrder[1] != order[1] || fileOrder[2] != order[2])) {
        // The same orientation in the actor's own order.
        const int32_t from[3] = {fileOrder[0], fileOrder[1], fileOrder[2]};
        const int32_t to[3] = {static_cast<int32_t>(order[0]), static_cast<int32_t>(order[1]),
                               static_cast<int32_t>(order[2])};
        float m[4][4];
        MAT_RotateGimbal(rot[0]->GetValue() * kDegToRad, rot[1]->GetValue() * kDegToRad,
                         rot[2]->GetValue() * kDegToRad, from, m);
        float angles[3];
        MAT_FindGimbalRotsSmart(m, angles, to, rot[0]->GetValue(), rot[1]->GetValue(), rot[2]->GetValue());
        for (int j = 0; j < 3; ++j)
            rot[to[j]]->SetValue(angles[j]);
    }
    ApplyParms();
    return 0;
}

// ---- writing ------------------------------------------------------------------------------------

bool QEActor3D::DoSave(BFile* file)
{
    if (file == nullptr)
        return false;
    if ((gIOFlags & kIOSelectedOnly) != 0 && (mFlags & kActorInSelection) == 0)
        return true;
    if ((gIOFlags & kIOSkipBodyActor) != 0 && strInternalNameMatch(GetInternalName(), "BODY"))
        return true;
    char blockName[256];
    if ((gIOFlags & kIOMirrorRotations) != 0) {
        if (!MakeRightHandName(GetInternalName(), blockName))
            return true;
    } else {
        std::strncpy(blockName, GetInternalName(), sizeof blockName - 1);
        blockName[sizeof blockName - 1] = '\0';
    }
    // The keyword the reader hands the object made by its declaration block back under.
    const char* keyword = (gIOFlags2 & kIO2Refactor) != 0 ? "refactor"
                          : IsLight()                     ? "light"
                          : IsKindOf(kPropKind)           ? "prop"
                                                          : "actor";
    const bool ok =
        file->printf("\n%s %s\n\t{\n", keyword, blockName) && WriteActorBlock(file) && file->printf("\t}\n");
    if (!ok)
        gSaveDiskProblem = 1;
    return ok;
}

void actorDoWrite(void* actor, void* file)
{
    QEActor3D* a = static_cast<QEActor3D*>(actor);
    if (a == nullptr || file == nullptr || (a->mFlags & kActorNeverWritten) != 0)
        return;
    if (gWritingPoseForFigureChange && (gIOFlags & kIOPoseFigureProps) == 0 &&
        a->IsKindOf(QESceneObject::kPropKind)) {
        if ((gIOFlags & kIOPoseDeformerProps) == 0 || !IsDeformerZoneOrBaseProp(a) || a->mFigure == nullptr)
            return;
    }
    if ((gIOFlags & kIOOnChainsOnly) != 0) {
        // A link of a switched-on chain (and, when also a goal, of a switched-on goal chain), or
        // an actor that is no link but the goal of a switched-on chain.
        const QEInkyChain* link = a->mInkyChain;
        const QEInkyChain* goal = a->mGoalInkyChain;
        const bool write = link != nullptr
                               ? link->GetOnOff() != 0 && (goal == nullptr || goal->GetOnOff() != 0)
                               : goal != nullptr && goal->GetOnOff() != 0;
        if (!write)
            return;
    }
    if ((gIOFlags & kIOSkipDeformerProps) != 0 && IsDeformerZoneOrBaseProp(a))
        return;
    a->DoSave(static_cast<BFile*>(file));
}

// ---- storage, figure and switches -----------------------------------------------------------------

void QEActor3D::SetStorageInfo(int kind, long id, const char* name, const char* path)
{
    mStorageKind = kind;
    mStorageId = static_cast<int32_t>(id);
    if (!IsIdOfKind(mTypeId, kPropKind) && !IsLight() && kind != 5)
        mFlags &= ~kActorCustomMaterial;
    std::strncpy(mStorageName, name != nullptr ? name : "", sizeof mStorageName - 1);
    mStorageName[sizeof mStorageName - 1] = '\0';
    mStoragePath = path != nullptr ? path : "";
}

void QEActor3D::SetFigure(QEFigure* figure)
{
    mFigure = figure;
}

void QEActor3D::SetColor(RGBColor color)
{
    mColor = color;
    mHasColor = true;
}

void QEActor3D::SetOnOff(bool on, bool markChanged)
{
    if (GetOnOff() == on)
        return;
    if (on)
        mFlags &= ~kActorOff;
    else
        mFlags |= kActorOff;
    if (markChanged)
        SetChanged(true);
}

void QEActor3D::IncludeInSelection(bool include)
{
    if (include)
        mFlags |= kActorInSelection;
    else
        mFlags &= ~kActorInSelection;
    if (mGeom != nullptr) {
        if (include)
            mGeom->flags |= 0x1;
        else
            mGeom->flags &= ~0x1u;
    }
}

void QEActor3D::IncludeInDepthCalc(bool include)
{
    mIncludeInDepthCue = include ? 1 : 0;
}

void QEActor3D::Select()
{
    SetSelected(true);
    if (mSelectedParm == nullptr)
        SelectFirstAvailableParm();
}

bool QEActor3D::IsSelected() const
{
    return gSelectedActor == this;
}

void QEActor3D::DeletingProvider(BDependentProvider* provider)
{
    if (provider != nullptr && provider == static_cast<BDependentProvider*>(mSelectedParm))
        mSelectedParm = nullptr;
    if (provider != nullptr && provider == static_cast<BDependentProvider*>(mPointAtParm))
        mPointAtParm = nullptr;
    RemoveProvider(provider);
}
