// Figure set files: pose, face, hand and scale files read and written under their mode words,
// taking the IK chains out of play around a pose read or a BVH take, and figure files with the
// group of attached figures they hold.
#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BFileNameUtils.h"
#include "Base/BGeom.h"
#include "Base/BPath.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEFigureBlockCommands.h"
#include "QEngine/QEGeomBlockCommands.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairCommands.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMorphWriter.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QESceneWrite.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

// ==== pose files ==================================================================================

namespace {

const char kTempPoseName[] = "_KORVU_TMP_.wo2";
const size_t kMaxPosePath = 1023;  // BuildPoseSetName's buffer

// The temporary pose as a full POSIX path: the fixed name is safe in the per-process folder.
std::string TempPosePath()
{
    BPath path = QEUniverse::KorvuTempPath();
    path.AppendPath(kTempPoseName);
    return path.GetFullPath().c_str();
}

// A set file kind: the extensions kept as written, the one added otherwise, its library folder.
struct SetFileKind {
    // Matched exactly, case included: ".wo2" and ".WO2" are kept as written, while a name ending
    // in ".Wo2" gets ".wo2" added after it.
    const char* accepted[4];
    const char* added;
    int prefixIndex;  // in string table 1032
    const char* prefix;
};
const SetFileKind kPoseFiles = {{".wo2", ".WO2", ".woz", ".WOZ"}, ".wo2", 47, ":Runtime:libraries:pose:"};
const SetFileKind kFaceFiles = {{".we2", ".WE2", ".wez", ".WEZ"}, ".we2", 58, ":Runtime:libraries:face:"};
const SetFileKind kHandFiles = {{".wn2", ".WN2", ".wnz", ".WNZ"}, ".wn2", 57, ":Runtime:libraries:hand:"};

// Not cut to a length: a cut path would name another file.
std::string SetPath(const SetFileKind& kind, const char* name, const char* folder, bool exactPath)
{
    // A null name counts as an empty one, so it becomes the bare added extension; only PoseSetPath
    // turns null into the temporary file.
    std::string file = name != nullptr ? name : "";
    // The extension runs from the last dot of the whole string. "step.v2" has ".v2", which is not
    // accepted, and becomes "step.v2.wo2". In "/a.b/step" the piece after the dot is ".b/step",
    // which matches nothing either, so the extension is still added at the end.
    const size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    if (std::find(std::begin(kind.accepted), std::end(kind.accepted), extension) == std::end(kind.accepted))
        file += kind.added;
    // An exact path has been through the extension rule by now; the library prefix and the folder
    // play no part in it.
    if (exactPath)
        return file;
    char prefix[256];
    // The built-in prefix is in the buffer before the string table is asked, so the buffer holds a
    // terminated string going into the lookup.
    std::snprintf(prefix, sizeof prefix, "%s", kind.prefix);
    GetIndStringAsCString(prefix, 1032, kind.prefixIndex);
    // With the built-in pose prefix, folder "Walk" and name "step" give
    // ":Runtime:libraries:pose:Walk:step.wo2". An empty folder is treated like a null one, which
    // avoids a doubled colon.
    if (folder != nullptr && folder[0] != '\0')
        return std::string(prefix) + folder + ":" + file;
    return prefix + file;
}

// Shared by ReadPoseSet, WritePoseSet and BuildPoseSetName, so a null name means the same
// temporary file to all three. Folder and exactPath are ignored in that case.
std::string PoseSetPath(const char* name, const char* folder, bool exactPath)
{
    return name == nullptr ? TempPosePath() : SetPath(kPoseFiles, name, folder, exactPath);
}

// Puts the idle mode word back however the operation ends.
struct IdleModeOnExit {
    IdleModeOnExit() = default;
    IdleModeOnExit(const IdleModeOnExit&) = delete;
    IdleModeOnExit& operator=(const IdleModeOnExit&) = delete;
    // Sets the idle word rather than the value found on entry. A caller that had its own mode word
    // in gIOFlags must set it again after one of these operations, even one that returned early.
    ~IdleModeOnExit() { gIOFlags = kIOIdle; }
};

// Without a scene or movie the frame is 0 and FrameCount answers 1, so a range built from the two
// is the single frame 0 and never ends before it starts.
int CurrentFrame(QEScene* scene)
{
    return scene != nullptr && scene->mMovie != nullptr ? static_cast<int>(scene->mMovie->GetCurrentFrame())
                                                        : 0;
}

int FrameCount(QEScene* scene)
{
    return scene != nullptr && scene->mMovie != nullptr ? scene->mMovie->GetNumbFrames() : 1;
}

// A set file's frame around its blocks, then the close: 1 when all of it was written and closed.
// clearKeys adds the line that clears the keys of the written range before the file's own.
int WriteSetFile(BFile* file, bool clearKeys, const std::function<void(BFile*)>& blocks)
{
    // Both ends are included: start 10 and end 29 give 20 frames. The globals are read when the
    // save callback runs, so a writer that wants another range must set it before calling
    // QESaveFileByRename.
    const long frames = long(gIOEndFrame) - gIOStartFrame + 1;
    bool written = file->printf("{\n\n") && tovelDocCmd_writeVersionBlock(file) != -1 &&
                   (!clearKeys || file->printf("\nclearFigureKeys %ld\n", frames));
    if (written)
        blocks(file);
    // The blocks callback returns nothing, so gSaveDiskProblem is its way to report failure; the
    // writers clear it before they start. After a failure the closing brace is left out and the
    // result is 0.
    written = written && gSaveDiskProblem == 0 && file->printf("}\n");
    // The file is closed whether or not the writing went well. The message appears only when the
    // close itself fails after good writes, since that failure has no other sign.
    const bool closed = file->Close();
    if (written && !closed)
        BError::Show(BError::kError, 156, 148, 0);
    return written && closed ? 1 : 0;
}

}  // namespace

int BuildPoseSetName(char* dst, char* name, char* folder, bool exactPath)
{
    if (dst == nullptr)
        return 0;
    const std::string path = PoseSetPath(name, folder, exactPath);
    // dst must have room for 1024 bytes: up to kMaxPosePath characters and the terminator. A
    // longer path is cut to fit, unlike the string that ReadPoseSet and WritePoseSet use directly.
    std::snprintf(dst, kMaxPosePath + 1, "%s", path.c_str());
    return 1;
}

// The order matters: redraw and view updates go off, the figure is keyed, the mode word is set,
// the IK chains are taken out, the script is read, the chains come back, and only then are the
// handlers told. The answer is 1 however the script read ends.
int QEFigure::ReadPoseSet(char* name, char* folder, unsigned char, unsigned char keepIk, long modeBits,
                          unsigned char exactPath, unsigned char scriptFlag)
{
    IdleModeOnExit idle;
    const unsigned char redraw = reDrawOff;
    reDrawOff = 1;
    // With a current layer the file's values go into it: channels read only that layer, and an
    // empty layer starts at the current frame.
    if (QEAnimationLayer* layer = mScene != nullptr ? mScene->CurrentLayer() : nullptr) {
        mScene->mFlags |= kSceneCurrentLayerOnly;
        if (layer->mLength == 0)
            layer->SetStartFrame(CurrentFrame(mScene));
    }
    // The value answered here is kept and handed back after the read, so view updates return to
    // what they were instead of simply being turned on.
    const int views = mScene != nullptr ? mScene->AllowViewUpdates(2, 0) : 0;
    gSaveDiskProblem = 0;
    const std::string path = PoseSetPath(name, folder, exactPath != 0);
    // Keyed first, so that what the file changes stays keyed at this frame.
    AddKey();
    // The caller's bits are added to a fixed set, so modeBits can widen the mode but cannot take
    // away updating the existing figure, pose data or the frame range.
    gIOFlags =
        static_cast<uint32_t>(modeBits) | kIOUpdateExisting | kIOPoseData | kIOStandard | kIOFrameRange;
    // An empty range, with the minimum above the maximum: folding a first frame 12 into it with
    // min and max gives 12 to 12, and a range still inverted afterwards means no frame was
    // recorded.
    gReadFrameMin = INT32_MAX;
    gReadFrameMax = INT32_MIN;
    const int frame = CurrentFrame(mScene);
    const int lastFrame = FrameCount(mScene) - 1;
    // Taking the chains out and bringing them back must not create layer keys, but the script read
    // between them may. The ban is therefore lifted for ReadScript and set again for the restore.
    QEInterp::mDisAllowCreateLayerKeys = true;
    // The zero for useNonIkParents selects deactivation with the on switches preserved. The
    // restore below relies on those switches and must be called under the same keepIk test.
    if (keepIk)
        TempSetNonInkyParents(frame, lastFrame, 0, 0, 0);
    QEInterp::mDisAllowCreateLayerKeys = false;
    // Material graphs the file brings are made for a renderer world.
    QEQuenfelInterface* bridge = mScene != nullptr ? mScene->mQuenfelInterface : nullptr;
    // True only if this call started the world, which decides whether ClearWorld runs at the end.
    // A world that already existed belongs to someone else and is left running.
    const bool worldStarted = bridge != nullptr && bridge->mRenderWorld == nullptr && bridge->InitWorld();
    if (mScene != nullptr)
        mScene->ReadScript(path.c_str(), scriptFlag, nullptr, 1, 0, 1);
    QEInterp::mDisAllowCreateLayerKeys = true;
    if (keepIk)
        TempRestoreInkyParents(frame, lastFrame, 0, 0);
    QEInterp::mDisAllowCreateLayerKeys = false;
    // Set before the notification, so that handlers run under the idle word and not under the pose
    // reading mode; the guard sets it again on return.
    gIOFlags = kIOIdle;
    NotifyHandler(kEventFigureChanged);
    if (mScene != nullptr) {
        // The layer restriction is cleared whether or not there was a current layer, so a caller
        // that had set the flag itself does not get it back.
        mScene->mFlags &= ~kSceneCurrentLayerOnly;
        mScene->AllowViewUpdates(2, views);
    }
    if (worldStarted)
        bridge->ClearWorld();
    reDrawOff = redraw;
    NotifyHandler(kEventSceneChanged);
    return 1;
}

int QEFigure::WritePoseSet(char* name, char* folder, unsigned char allFrames, long modeBits,
                           unsigned char exactPath)
{
    IdleModeOnExit idle;
    gSaveDiskProblem = 0;
    if (mRootActor == nullptr)
        return 0;
    const std::string path = PoseSetPath(name, folder, exactPath != 0);
    // figureDoWriteActors passes over a figure outside the selection, so the figure is included
    // for the length of the save and taken out again afterwards only if it was out before.
    const uint32_t included = mFlags & kFigureInSelection;
    IncludeInSelection(1);
    uint32_t mode = static_cast<uint32_t>(modeBits) | kIOUpdateExisting | kIOPoseData | kIOStandard;
    if (allFrames) {
        // All frames means the whole movie, both ends included: 30 frames give 0 to 29. In the
        // other branch the range globals keep their values, which does no harm because this file
        // gets no clearFigureKeys line.
        mode |= kIOFrameRange;
        gIOStartFrame = 0;
        gIOEndFrame = FrameCount(mScene) - 1;
    } else {
        mode |= kIOCurrentFrameOnly;
    }
    gIOFlags = mode;
    const int ok = QESaveFileByRename(path.c_str(), BFile::CompressOutputFiles(), [this](BFile* file) {
        return WriteSetFile(file, false, [this](BFile* f) { figureDoWriteActors(this, f); });
    });
    if (included == 0)
        IncludeInSelection(0);
    return ok;
}

// ==== face files ==================================================================================

int QEFigure::ReadFaceSet(char* name, char* folder, unsigned char exactPath)
{
    IdleModeOnExit idle;
    const unsigned char redraw = reDrawOff;
    reDrawOff = 1;
    const int views = mScene != nullptr ? mScene->AllowViewUpdates(2, 0) : 0;
    gSaveDiskProblem = 0;
    const std::string path = SetPath(kFaceFiles, name, folder, exactPath != 0);
    gReadFrameMin = INT32_MAX;
    gReadFrameMax = INT32_MIN;
    // Unlike a pose read, a face read takes in the current frame only, and the figure is not keyed
    // beforehand.
    gIOFlags = kIOUpdateExisting | kIOPoseData | kIOCurrentFrameOnly | kIOStandard;
    if (mScene != nullptr)
        mScene->ReadScript(path.c_str(), 1, nullptr, 1, 0, 1);
    gIOFlags = kIOIdle;
    NotifyHandler(kEventFigureChanged);
    reDrawOff = redraw;
    if (mScene != nullptr)
        mScene->AllowViewUpdates(2, views);
    NotifyHandler(kEventSceneChanged);
    return 1;
}

// Writes the one actor given as head, through its own DoSave, so the figure's inclusion in the
// selection does not matter here. The file starts by clearing the keys of the written range.
int QEFigure::WriteFaceSet(char* name, char* folder, QEActor3D* head, unsigned char selectedOnly,
                           unsigned char exactPath, unsigned char noRange)
{
    IdleModeOnExit idle;
    gSaveDiskProblem = 0;
    if (head == nullptr)
        return 0;
    const std::string path = SetPath(kFaceFiles, name, folder, exactPath != 0);
    gIOFlags =
        kIOUpdateExisting | kIOPoseData | kIOStandard | kIOMorphsOnly | (selectedOnly ? kIOSelectedOnly : 0u);
    const int frames = FrameCount(mScene);
    // The range is asked for before the save begins because the clearFigureKeys line is computed
    // from it. With a single frame, or with noRange set, the globals are used as they stand.
    if (frames > 1 && !noRange && mScene != nullptr)
        mScene->GetAniRangeToSave(&gIOStartFrame, &gIOEndFrame);
    const int ok = QESaveFileByRename(path.c_str(), BFile::CompressOutputFiles(), [head](BFile* file) {
        return WriteSetFile(file, true, [head](BFile* f) {
            // DoSave answers with a result that the void callback cannot pass on, so a failure is
            // turned into the flag WriteSetFile checks.
            if (!head->DoSave(f))
                gSaveDiskProblem = 1;
        });
    });
    // The range goes back to the whole movie, 0 to frames - 1, whatever was chosen for this file.
    // This has to follow the save, which reads the range while writing.
    gIOStartFrame = 0;
    gIOEndFrame = frames - 1;
    if (ok)
        DeleteExistingVersions(path.c_str());
    return ok;
}

// ==== hand files ==================================================================================

namespace {

const char* HandName(unsigned char leftHand)
{
    return leftHand ? "lHand" : "rHand";
}

}  // namespace

// Keys the actor first and then its children, depth first. The void pointer is cast straight to
// QEActor3D, so a caller must pass a pointer of exactly that type; null is ignored.
void subtreeAddKey(void* actorPtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor == nullptr)
        return;
    actor->AddKey(false);
    BDynamicArray<QESceneObject*>* children = actor->mChildList;
    // The list counts from 1. A child that is not an actor is skipped together with whatever hangs
    // below it.
    for (int32_t i = 1; children != nullptr && i <= children->Count(); ++i)
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(children->NthItem(i)))
            subtreeAddKey(child);
}

int QEFigure::ReadHandSet(char* name, char* folder, unsigned char leftHand, unsigned char exactPath)
{
    // Looked up before anything is changed, so a missing hand returns 0 with the mode word, redraw
    // and view updates untouched. Finding it also proves that mScene is set, which the rest of the
    // method relies on.
    QEActor3D* hand = mScene != nullptr ? mScene->GetActorByInternalName(HandName(leftHand)) : nullptr;
    if (hand == nullptr)
        return 0;
    IdleModeOnExit idle;
    const unsigned char redraw = reDrawOff;
    reDrawOff = 1;
    const int views = mScene->AllowViewUpdates(2, 0);
    gSaveDiskProblem = 0;
    const std::string path = SetPath(kHandFiles, name, folder, exactPath != 0);
    // Only the hand and the actors below it are keyed, where ReadPoseSet keys the whole figure.
    subtreeAddKey(hand);
    gReadFrameMin = INT32_MAX;
    gReadFrameMax = INT32_MIN;
    // The file holds a right hand: into the left one its names and y and z rotations are mirrored.
    gIOFlags = kIOUpdateExisting | kIOPoseData | kIOCurrentFrameOnly | kIOStandard |
               (leftHand ? kIOMirrorRotations : 0u);
    mScene->ReadScript(path.c_str(), 1, nullptr, 1, 0, 1);
    gIOFlags = kIOIdle;
    NotifyHandler(kEventFigureChanged);
    reDrawOff = redraw;
    mScene->AllowViewUpdates(2, views);
    NotifyHandler(kEventSceneChanged);
    return 1;
}

int QEFigure::WriteHandSet(char* name, char* folder, unsigned char leftHand, unsigned char exactPath,
                           unsigned char noRange)
{
    IdleModeOnExit idle;
    gSaveDiskProblem = 0;
    QEActor3D* hand = mScene != nullptr ? mScene->GetActorByInternalName(HandName(leftHand)) : nullptr;
    if (hand == nullptr)
        return 0;
    const std::string path = SetPath(kHandFiles, name, folder, exactPath != 0);
    // The mirror bit is set for the left hand here as it is in ReadHandSet. The file thus holds a
    // right hand in both cases, and a left hand written and read back is mirrored twice, which
    // returns it to itself.
    gIOFlags = kIOUpdateExisting | kIOPoseData | kIOStandard | kIOSkipTranslations |
               (leftHand ? kIOMirrorRotations : 0u);
    if (FrameCount(mScene) > 1 && !noRange)
        mScene->GetAniRangeToSave(&gIOStartFrame, &gIOEndFrame);
    const int ok = QESaveFileByRename(path.c_str(), BFile::CompressOutputFiles(), [hand](BFile* file) {
        return WriteSetFile(file, true, [hand](BFile* f) { qeActorDoRecursiveWrite(hand, f); });
    });
    if (ok)
        DeleteExistingVersions(path.c_str());
    return ok;
}

// ==== IK parents around a pose read ===============================================================

void QEFigure::TempSetNonInkyParents(int, int, unsigned char keepGoal, unsigned char alignFlag,
                                     unsigned char useNonIkParents)
{
    // The same test opens TempRestoreInkyParents, so a figure without chains, or with gUseInky
    // off, passes through both calls unchanged.
    if (mRootActor == nullptr || !gUseInky || mNumInkyChains <= 0)
        return;
    // If the record cannot be allocated the method leaves before touching a chain, since chains
    // deactivated without it could not be given their switches back.
    std::unique_ptr<unsigned char[]> wasOn(new (std::nothrow) unsigned char[mNumInkyChains]);
    if (!wasOn)
        return;
    // All switches are recorded before the first chain is changed, so handling one chain cannot
    // alter what is noted for another. An empty slot is recorded as off and skipped later.
    for (int c = 0; c < mNumInkyChains; ++c)
        wasOn[c] = mInkyChains[c] != nullptr ? mInkyChains[c]->GetOnOff() : 0;
    for (int c = 0; c < mNumInkyChains; ++c) {
        QEInkyChain* chain = mInkyChains[c];
        if (chain == nullptr)
            continue;
        // The two ways pair with the restore: useNonIkParents here goes with useIkParents there.
        // In this branch only the parents are exchanged, and no switch is put back afterwards.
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
        // A chain whose switch is off was off before the pair of calls began, so it must not be
        // activated now.
        if (chain == nullptr || !chain->GetOnOff())
            continue;
        if (useIkParents) {
            UseInkyParents(chain);
        } else {
            // The switch still says on although the chain was deactivated. It is put off first so
            // that ActivateInkyChain starts from a switch that agrees with the chain's state.
            chain->SetOnOff(0);
            ActivateInkyChain(chain, keepGoal);
        }
    }
}

// Climbs from figure to figure until there is nothing above. If shoes conform to figure A, and A's
// root is parented to an actor of figure B, the answer for the shoes is B. A figure with nothing
// above it answers itself.
QEFigure* QEFigure::GroupTopFigure()
{
    std::vector<QEFigure*> visited;
    QEFigure* at = this;
    while (true) {
        visited.push_back(at);
        QEFigure* next = nullptr;
        // A conforming figure follows its conform target alone: with no target the climb ends
        // there, even if its root has a parent. Other figures look up their root's parents for the
        // nearest actor that belongs to a figure.
        if ((at->mFlags & kFigureConforming) != 0) {
            next = at->mConformTarget;
        } else if (at->mRootActor != nullptr) {
            for (QEActor3D* a = at->mRootActor->mParent; a != nullptr && next == nullptr; a = a->mParent)
                next = a->mFigure;
        }
        // The visited list ends the climb in a loop. If A and B conform to each other, starting at
        // A gives B and starting at B gives A, so the top of a loop depends on the start.
        if (next == nullptr || std::find(visited.begin(), visited.end(), next) != visited.end())
            return at;
        at = next;
    }
}

// A figure is compound when it hangs below another one or when another figure of the scene is
// attached to it. The first test needs no scene; a lone figure gives 0.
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

// ==== scale files =================================================================================

namespace {

const char kTempScaleName[] = "_KORVU_SCALE_TMP_.tmp";

// The temporary scale file as a full POSIX path in the per-process folder.
std::string TempScalePath()
{
    BPath path = QEUniverse::KorvuTempPath();
    path.AppendPath(kTempScaleName);
    return path.GetFullPath().c_str();
}

// The geometry and actor sections of a figure under the figure's inclusion and type rules; a
// section answering -1 marks a disk problem.
void WriteFigureSections(QEFigure* figure, BFile* file, bool geometry, bool actors)
{
    // Leaving a figure out is not an error: nothing is written and gSaveDiskProblem stays as it
    // was. Callers must therefore see to the selection themselves.
    const bool included = (figure->mFlags & kFigureInSelection) != 0 && figure->mActorList.Count() > 0;
    if (!included)
        return;
    if (geometry && figure->mFigureType != 8888 && figure->WriteFigureGeomBlocks(file) == -1)
        gSaveDiskProblem = 1;
    if (actors && (figure->mFigureType != 8888 || (gIOFlags2 & kIO2Refactor) != 0) &&
        figure->WriteFigureBlocks(file) == -1)
        gSaveDiskProblem = 1;
}

// The growth groups of every body part this figure's hair props grow on, after the actors they
// name. A base actor carrying several hair props is written once: its call writes all its groups.
void WriteHairOfFigure(QEFigure* figure, BFile* file)
{
    std::vector<QEActor3D*> written;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        auto* hair = dynamic_cast<QEHairProp*>(figure->mActorList.NthItem(i));
        if (hair == nullptr || hair->mGrowthGroup == nullptr || hair->mGrowthGroup->mBaseActor == nullptr)
            continue;
        QEActor3D* base = hair->mGrowthGroup->mBaseActor;
        if (std::find(written.begin(), written.end(), base) != written.end())
            continue;
        written.push_back(base);
        WriteHairGrowthGroups(file, figure->mScene, base);
    }
}

}  // namespace

int QEFigure::ReadScaleSet(char* name, char* folder, unsigned char, unsigned char)
{
    IdleModeOnExit idle;
    const unsigned char redraw = reDrawOff;
    reDrawOff = 1;
    const int views = mScene != nullptr ? mScene->AllowViewUpdates(2, 0) : 0;
    gSaveDiskProblem = 0;
    std::string path;
    // A null name selects the file WriteScaleSet writes for a null name. A given name is appended
    // to the pose prefix as it is, so it must already carry its extension.
    if (name == nullptr) {
        path = TempScalePath();
    } else {
        // The pose library's prefix, without any extension rule.
        char prefix[256];
        std::snprintf(prefix, sizeof prefix, "%s", kPoseFiles.prefix);
        GetIndStringAsCString(prefix, 1032, kPoseFiles.prefixIndex);
        path = std::string(prefix) +
               (folder != nullptr && folder[0] != '\0' ? std::string(folder) + ":" : "") + name;
    }
    // Keyed before the read, as in ReadPoseSet, so the values from before the file are held at
    // this frame.
    AddKey();
    gReadFrameMin = INT32_MAX;
    gReadFrameMax = INT32_MIN;
    gIOFlags = kIOUpdateExisting | kIOPoseData | kIOStandard | kIOFrameRange | kIOScaleOnly;
    if (mScene != nullptr)
        mScene->ReadScript(path.c_str(), 0, nullptr, 1, 0, 1);
    gIOFlags = kIOIdle;
    NotifyHandler(kEventFigureChanged);
    reDrawOff = redraw;
    if (mScene != nullptr)
        mScene->AllowViewUpdates(2, views);
    NotifyHandler(kEventSceneChanged);
    return 1;
}

// Unlike WritePoseSet, this method does not include the figure in the selection. The caller must
// have done so, because WriteFigureSections writes nothing for a figure left out.
int QEFigure::WriteScaleSet(char* name, char* /* the name is the whole path */, unsigned char allFrames,
                            long modeBits, unsigned char, unsigned char clearKeys)
{
    IdleModeOnExit idle;
    gSaveDiskProblem = 0;
    if (mRootActor == nullptr)
        return 0;
    const std::string path = name != nullptr ? std::string(name) : TempScalePath();
    uint32_t mode =
        static_cast<uint32_t>(modeBits) | kIOUpdateExisting | kIOPoseData | kIOStandard | kIOScaleOnly;
    if (allFrames) {
        mode |= kIOFrameRange;
        gIOStartFrame = 0;
        gIOEndFrame = FrameCount(mScene) - 1;
    } else {
        mode |= kIOCurrentFrameOnly;
        if (FrameCount(mScene) > 1 && mScene != nullptr)
            mScene->GetAniRangeToSave(&gIOStartFrame, &gIOEndFrame);
    }
    gIOFlags = mode;
    // One key per channel at the current frame leaves nothing for a clearing line to clear.
    const bool clear = clearKeys != 0 && allFrames != 0;
    return QESaveFileByRename(path.c_str(), BFile::CompressOutputFiles(), [this, clear](BFile* file) {
        return WriteSetFile(file, clear, [this](BFile* f) { WriteFigureSections(this, f, true, true); });
    });
}

// ==== figure files ================================================================================

int QEFigure::ReadCharacterSet(char*, char*)
{
    return 1;
}

namespace {

// Every ".wf2" of the text made ".wvd", else every ".wfz"; how many were replaced.
int SideFileName(std::string& path)
{
    // The second extension is tried only when the first was not found. "a.wf2" and "a.wfz" both
    // give "a.wvd" and 1, "a.wf2.wf2" gives 2, and "a.WF2" gives 0 and stays unchanged.
    for (const char* from : {".wf2", ".wfz"}) {
        int replaced = 0;
        for (size_t at = path.find(from); at != std::string::npos; at = path.find(from, at + 4)) {
            path.replace(at, 4, ".wvd");
            ++replaced;
        }
        if (replaced > 0)
            return replaced;
    }
    return 0;
}

// The binary morph file beside a figure file, holding the morphs of the figures written; every
// figure block then names it. False when the morphs must go into the text instead: no side-file
// name, a written figure without geometry file (its block has no place for the line), or a side
// file that could not be made. A save for undo writes no side file and keeps its own rules.
bool WriteMorphSideFile(QEFigure* figure, const std::string& path, bool withAttached, QEFigure* top)
{
    // The name is static and outlives a save, so it is emptied first; otherwise figure blocks
    // could name the morph file of an earlier save.
    QEMorphWriter::msBuiltInMorphResFileName = BString();
    if (QEMorphWriter::msSaveFigForUndo)
        return true;
    std::string side = path;
    // Exactly one replacement is required: with none the side file would have the figure file's
    // own path, and with several part of the name besides the extension has changed.
    if (SideFileName(side) != 1) {
        PB_ASSERT(false, "QEngine/QEFigureSetFiles");
        return false;
    }
    for (int32_t i = 1; i <= figure->mScene->mFigureList.Count(); ++i) {
        QEFigure* f = figure->mScene->mFigureList.NthItem(i);
        // The same membership test as the writing loop in WriteCharacterSet; the two must stay
        // alike, or a figure could be written without having been checked here. It also implies
        // that f is not null.
        const bool written =
            f == figure || (withAttached && f != nullptr && (f == top || f->IsAttachedTo(top)));
        if (written && (f->mFigureResFile[0] == '\0' || std::strcmp(f->mFigureResFile, "none") == 0))
            return false;
    }
    const std::string full =
        BPath(side.c_str(), BPath::kAutoPath, KorvuContentRootPath().c_str()).GetFullPath().c_str();
    // Set before SaveFile and left on after success, because the figure blocks written next depend
    // on it. WriteCharacterSet clears it when the save is over; the failure path clears it at
    // once.
    QEMorphWriter::msForceAllMorphsBuiltin = true;
    QEMorphWriter writer;
    const int written = writer.SaveFile(figure, full.c_str(), withAttached);
    if (written < 0) {
        QEMorphWriter::msForceAllMorphsBuiltin = false;
        return false;
    }
    // A positive result names the file for the figure blocks. Zero still counts as success but
    // leaves the name empty.
    if (written > 0)
        QEMorphWriter::msBuiltInMorphResFileName = KorvuMakeFileNameForWrite(BString(full.c_str()));
    return true;
}

}  // namespace

int QEFigure::WriteCharacterSet(char* name, char* folder, unsigned char withAttached, unsigned char exactPath,
                                unsigned char currentPose)
{
    if (mScene == nullptr || name == nullptr)
        return 0;
    // Needed because WriteFigureSections skips figures outside the selection. The earlier
    // inclusion is not recorded, so the figures remain included after the save.
    mScene->MarkAllFiguresIncludedInSelection(1);
    gSaveDiskProblem = 0;
    std::string path;
    if (exactPath) {
        // No extension is added on either path, so the name must bring its own; the morph side
        // file's name is derived from it.
        path = name;
    } else {
        char prefix[256];
        std::snprintf(prefix, sizeof prefix, "%s", ":Runtime:libraries:character:");
        GetIndStringAsCString(prefix, 1032, 50);
        path = std::string(prefix) +
               (folder != nullptr && folder[0] != '\0' ? std::string(folder) + ":" : "") + name;
    }

    // Custom body-part geometry goes into one OBJ file of the whole figure beside the figure file,
    // and the body parts read their groups from it from then on.
    bool custom = false;
    for (int32_t i = 1; i <= mActorList.Count() && !custom; ++i)
        if (QEActor3D* actor = mActorList.NthItem(i))
            custom = actor->mStorageKind == 5;
    // This must come before the save below: it changes where body parts take their geometry from
    // and sets mFigureResFile, which WriteMorphSideFile requires to be filled. A save for undo
    // leaves the storage alone.
    if (custom && !QEMorphWriter::msSaveFigForUndo) {
        BPath objPath(path.c_str(), BPath::kAutoPath, KorvuContentRootPath().c_str());
        std::string obj = objPath.GetFullPath().c_str();
        const size_t dot = obj.rfind('.');
        const size_t slash = obj.rfind('/');
        // A dot counts as an extension only after the last slash: "/a/fig.wf2" loses ".wf2", while
        // "/a.b/fig" is kept whole.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            obj.erase(dot);
        obj += BFile::CompressOutputFiles() ? ".obz" : ".obj";
        GEOM* mesh = CreateUnibodyGeom(false, false, false, false, nullptr, nullptr);
        // The actors are pointed at the new file only after it was written with at least one
        // vertex. If anything fails here they keep their present storage, and the figure file is
        // still written.
        if (mesh != nullptr && mesh->numbVerts > 0 && GEOM_WriteWavefrontObjFile(obj.c_str(), mesh) == 1) {
            const BString relative = KorvuMakeFileNameForWrite(BString(obj.c_str()));
            for (int32_t i = 1; i <= mActorList.Count(); ++i) {
                QEActor3D* actor = mActorList.NthItem(i);
                if (actor == nullptr ||
                    (actor->GetType() & QESceneObject::kBodyPartID) != QESceneObject::kBodyPartID)
                    continue;
                std::string group = actor->GetInternalName();
                // The group name is the internal name up to its last colon: "head:1" becomes
                // "head".
                const size_t colon = group.rfind(':');
                if (colon != std::string::npos)
                    group.erase(colon);
                actor->SetStorageInfo(2, 13, group.c_str(), relative.c_str());
            }
            std::snprintf(mFigureResFile, sizeof mFigureResFile, "%s", relative.c_str());
        }
        // The mesh belongs to this method and is freed whether or not the OBJ file was written.
        if (mesh != nullptr)
            GEOM_Free(mesh);
    }

    // Without currentPose the mode word is the one the caller has set; either way it is idle after
    // the save.
    if (currentPose)
        gIOFlags = kIOUpdateExisting | kIODepthMapFigureOnly | kIOCurrentFrameOnly | kIOStandard;
    // Remembered because the callback may force text morphs for this one file. The flag is static,
    // so without the reset after the save it would carry over to later ones.
    const bool forcedText = QEMorphWriter::msForceAllMorphsText;
    QEFigure* top = withAttached ? GroupTopFigure() : this;
    const int ok = QESaveFileByRename(path.c_str(), BFile::CompressOutputFiles(), [&](BFile* file) {
        if (!file->printf("{\n\n") || tovelDocCmd_writeVersionBlock(file) == -1) {
            file->Close();
            return 0;
        }
        // Runs before the first figure block, since those blocks name the side file. If the caller
        // already forces text morphs, no side file is attempted.
        if (!forcedText && !WriteMorphSideFile(this, path, withAttached != 0, top))
            QEMorphWriter::msForceAllMorphsText = true;
        // Two passes over the figures: with A and B the order is geometry of A, geometry of B,
        // actors of A, actors of B. Every declaration is thus in the file before the first actor
        // section, which may refer to another figure's actors.
        for (bool geometry : {true, false}) {
            if (!withAttached) {
                WriteFigureSections(this, file, geometry, !geometry);
                continue;
            }
            for (int32_t i = 1; i <= mScene->mFigureList.Count(); ++i) {
                QEFigure* figure = mScene->mFigureList.NthItem(i);
                if (figure != nullptr && (figure == top || figure->IsAttachedTo(top)))
                    WriteFigureSections(figure, file, geometry, !geometry);
            }
        }
        // Skipped once a section has failed, as the file is already lost; the closing lines are
        // held back by the same flag.
        if (gSaveDiskProblem == 0)
            WriteHairOfFigure(this, file);
        const bool written = gSaveDiskProblem == 0 && file->printf("\tsetGeomHandlerOffset 0 0.3487 0\n") &&
                             file->printf("}\n");
        const bool closed = file->Close();
        if (written && !closed)
            BError::Show(BError::kError, 156, 148, 0);
        return written && closed ? 1 : 0;
    });
    QEMorphWriter::msForceAllMorphsText = forcedText;
    QEMorphWriter::msForceAllMorphsBuiltin = false;
    gIOFlags = kIOIdle;
    if (ok)
        DeleteExistingVersions(path.c_str());
    return ok;
}
