// Figure set files: pose files read and written under their mode words, taking the IK chains out
// of play around a pose read or a BVH take, and the group of attached figures a figure file holds.
#include "QEngine/QEFigure.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BPath.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigureBlockCommands.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QESceneWrite.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

// ==== pose files ==================================================================================

namespace {

const char kTempPoseName[] = "_KORVU_TMP_.wo2";
const size_t kMaxPosePath = 1023;

// The temporary pose as a full POSIX path: the fixed name is safe in the per-process folder.
std::string TempPosePath()
{
    BPath path = QEUniverse::KorvuTempPath();
    path.AppendPath(kTempPoseName);
    return path.GetFullPath().c_str();
}

std::string PoseSetPath(const char* name, const char* folder, bool exactPath)
{
    if (name == nullptr)
        return TempPosePath();
    std::string file = name;
    const size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    if (extension != ".wo2" && extension != ".WO2" && extension != ".woz" && extension != ".WOZ")
        file += ".wo2";
    if (exactPath)
        return file;
    char prefix[256] = ":Runtime:libraries:pose:";
    GetIndStringAsCString(prefix, 1032, 47);
    if (folder != nullptr && folder[0] != '\0')
        return std::string(prefix) + folder + ":" + file;
    return prefix + file;
}

// Puts the idle mode word back however the operation ends.
struct IdleModeOnExit {
    IdleModeOnExit() = default;
    IdleModeOnExit(const IdleModeOnExit&) = delete;
    IdleModeOnExit& operator=(const IdleModeOnExit&) = delete;
    ~IdleModeOnExit() { gIOFlags = kIOIdle; }
};

int CurrentFrame(QEScene* scene)
{
    return scene != nullptr && scene->mMovie != nullptr ? static_cast<int>(scene->mMovie->GetCurrentFrame())
                                                        : 0;
}

int FrameCount(QEScene* scene)
{
    return scene != nullptr && scene->mMovie != nullptr ? scene->mMovie->GetNumbFrames() : 1;
}

}  // namespace

int BuildPoseSetName(char* dst, char* name, char* folder, bool exactPath)
{
    if (dst == nullptr)
        return 0;
    const std::string path = PoseSetPath(name, folder, exactPath);
    std::snprintf(dst, kMaxPosePath + 1, "%s", path.c_str());
    return 1;
}

int QEFigure::ReadPoseSet(char* name, char* folder, unsigned char, unsigned char keepIk, long modeBits,
                          unsigned char exactPath, unsigned char scriptFlag)
{
    IdleModeOnExit idle;
    const unsigned char redraw = reDrawOff;
    reDrawOff = 1;
    const int views = mScene != nullptr ? mScene->AllowViewUpdates(2, 0) : 0;
    gSaveDiskProblem = 0;
    const std::string path = PoseSetPath(name, folder, exactPath != 0).substr(0, kMaxPosePath);
    // Keyed first, so that what the file changes stays keyed at this frame.
    AddKey();
    gIOFlags =
        static_cast<uint32_t>(modeBits) | kIOUpdateExisting | kIOPoseData | kIOStandard | kIOFrameRange;
    gReadFrameMin = INT32_MAX;
    gReadFrameMax = INT32_MIN;
    const int frame = CurrentFrame(mScene);
    const int lastFrame = FrameCount(mScene) - 1;
    QEInterp::mDisAllowCreateLayerKeys = true;
    if (keepIk)
        TempSetNonInkyParents(frame, lastFrame, 0, 0, 0);
    QEInterp::mDisAllowCreateLayerKeys = false;
    if (mScene != nullptr)
        mScene->ReadScript(path.c_str(), scriptFlag, nullptr, 1, 0, 1);
    QEInterp::mDisAllowCreateLayerKeys = true;
    if (keepIk)
        TempRestoreInkyParents(frame, lastFrame, 0, 0);
    QEInterp::mDisAllowCreateLayerKeys = false;
    gIOFlags = kIOIdle;
    NotifyHandler(1288);
    if (mScene != nullptr)
        mScene->AllowViewUpdates(2, views);
    reDrawOff = redraw;
    NotifyHandler(1072);
    return 1;
}

int QEFigure::WritePoseSet(char* name, char* folder, unsigned char allFrames, long modeBits,
                           unsigned char exactPath)
{
    IdleModeOnExit idle;
    gSaveDiskProblem = 0;
    if (mRootActor == nullptr)
        return 0;
    const std::string path = PoseSetPath(name, folder, exactPath != 0).substr(0, kMaxPosePath);
    const uint32_t included = mFlags & kFigureInSelection;
    IncludeInSelection(1);
    uint32_t mode = static_cast<uint32_t>(modeBits) | kIOUpdateExisting | kIOPoseData | kIOStandard;
    if (allFrames) {
        mode |= kIOFrameRange;
        gIOStartFrame = 0;
        gIOEndFrame = FrameCount(mScene) - 1;
    } else {
        mode |= kIOCurrentFrameOnly;
    }
    gIOFlags = mode;
    const int ok = QESaveFileByRename(path.c_str(), false, [this](BFile* file) {
        bool written = file->printf("{\n\n") && tovelDocCmd_writeVersionBlock(file) != -1;
        if (written)
            figureDoWriteActors(this, file);
        written = written && gSaveDiskProblem == 0 && file->printf("}\n");
        const bool closed = file->Close();
        if (written && !closed)
            BError::Show(BError::kError, 156, 148, 0);
        return written && closed ? 1 : 0;
    });
    if (included == 0)
        IncludeInSelection(0);
    return ok;
}

// ==== IK parents around a pose read ===============================================================

void QEFigure::TempSetNonInkyParents(int, int, unsigned char keepGoal, unsigned char alignFlag,
                                     unsigned char useNonIkParents)
{
    if (mRootActor == nullptr || !gUseInky || mNumInkyChains <= 0)
        return;
    std::unique_ptr<unsigned char[]> wasOn(new (std::nothrow) unsigned char[mNumInkyChains]);
    if (!wasOn)
        return;
    for (int c = 0; c < mNumInkyChains; ++c)
        wasOn[c] = mInkyChains[c] != nullptr ? mInkyChains[c]->GetOnOff() : 0;
    for (int c = 0; c < mNumInkyChains; ++c) {
        QEInkyChain* chain = mInkyChains[c];
        if (chain == nullptr)
            continue;
        if (useNonIkParents)
            UseNonInkyParents(chain, 0);
        else
            DeactivateInkyChain(chain, keepGoal, 0, alignFlag);
    }
    if (!useNonIkParents) {
        // The switch stays as it was, so that the restore knows which chains to bring back.
        for (int c = 0; c < mNumInkyChains; ++c)
            if (mInkyChains[c] != nullptr)
                mInkyChains[c]->SetOnOff(wasOn[c]);
    }
}

void QEFigure::TempRestoreInkyParents(int, int, unsigned char keepGoal, unsigned char useIkParents)
{
    if (mRootActor == nullptr || !gUseInky || mNumInkyChains <= 0)
        return;
    for (int c = 0; c < mNumInkyChains; ++c) {
        QEInkyChain* chain = mInkyChains[c];
        if (chain == nullptr || !chain->GetOnOff())
            continue;
        if (useIkParents) {
            UseInkyParents(chain);
        } else {
            chain->SetOnOff(0);
            ActivateInkyChain(chain, keepGoal);
        }
    }
}

QEFigure* QEFigure::GroupTopFigure()
{
    std::vector<QEFigure*> visited;
    QEFigure* at = this;
    while (true) {
        visited.push_back(at);
        QEFigure* next = nullptr;
        if ((at->mFlags & kFigureConforming) != 0) {
            next = at->mConformTarget;
        } else if (at->mRootActor != nullptr) {
            for (QEActor3D* a = at->mRootActor->mParent; a != nullptr && next == nullptr; a = a->mParent)
                next = a->mFigure;
        }
        if (next == nullptr || std::find(visited.begin(), visited.end(), next) != visited.end())
            return at;
        at = next;
    }
}

int QEFigure::IsCompoundFigure()
{
    if (GroupTopFigure() != this)
        return 1;
    if (mScene == nullptr)
        return 0;
    for (int32_t i = 1; i <= mScene->mFigureList.Count(); ++i) {
        QEFigure* other = mScene->mFigureList.NthItem(i);
        if (other != nullptr && other != this && other->IsAttachedTo(this))
            return 1;
    }
    return 0;
}
