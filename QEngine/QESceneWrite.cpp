// The scene writer: the whole scene as one top-level block of the scene text format, its blocks in
// a fixed order, and the saves that put such a file at a path without ever leaving a half-written
// file where an older one stood.
//
// QEScene::DoSaveV2
//   MarkAllFiguresIncludedInSelection, EndSetupMode (BeginSetupMode once on the way out)
//   WriteSceneBlocks
//     "{", version, movieInfo, keyLayer blocks, declaration blocks (actors, figures),
//     actor blocks, figure sections, doc, illustrationParms, talkShaper, clothSimulator blocks,
//     hairGrowthGroup blocks, faceBay (the scene-wide blocks after doc only in DoSaveV2), "setGeomHandlerOffset", "}"
//   Close
// QESaveSceneFile(scene, path, compress) through QESaveFileByRename(path, compress, write)
//   QEWriteBesideFile: a temporary beside the file the path leads to, DoSaveV2, fsync (the
//     temporary removed on failure)
//   QECommitFile: rename over the target, fsync of the folder
#include "QEngine/QESceneWrite.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEClothDynamicsParm.h"
#include "QEngine/QEClothSimulatorManager.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEFigureBlockCommands.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairCommands.h"
#include "QEngine/QEHairDynamicsParm.h"
#include "QEngine/QEIllustrationSettings.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELipSync.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "rv_base/rv_replacingfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leaves figure setup mode for the save and enters it again once, whatever the result.
class SetupModeLeft {
public:
    explicit SetupModeLeft(QEScene* scene) : mScene((scene->mFlags & kSceneSetupMode) != 0 ? scene : nullptr)
    {
        if (mScene != nullptr)
            mScene->EndSetupMode(1);
    }
    ~SetupModeLeft()
    {
        if (mScene != nullptr)
            mScene->BeginSetupMode(0);
    }
    SetupModeLeft(const SetupModeLeft&) = delete;
    SetupModeLeft& operator=(const SetupModeLeft&) = delete;

private:
    QEScene* mScene;
};

void PrepareLayers(QEScene* scene)
{
    QEAnimationLayerManager* manager = scene->mLayerManager;
    if (manager == nullptr)
        return;
    manager->mWriteBaseKeys = 1;
    for (int32_t i = 0; i < manager->NumbLayers(); ++i) {
        QEAnimationLayer* layer = manager->GetLayer(i);
        if (layer == nullptr)
            continue;
        layer->mStateFlags &= ~1u;
        if (layer->IsKeyFrameLayer() && layer->mEditType == QEAnimationLayer::kWeightedAdd)
            static_cast<QEKeyFrameLayer*>(layer)->UpdateKeysForAllEditTypes();
    }
}

template <class List, class Fn>
bool ForEach(const List& list, Fn fn)
{
    for (int32_t i = 1; i <= list.Count() && gSaveDiskProblem == 0; ++i)
        fn(list.NthItem(i));
    return gSaveDiskProblem == 0;
}

// Everything up to the closing brace; false at the first failed group of blocks.
bool WriteSceneBlocks(QEScene* scene, BFile* file, unsigned char currentFrameOnly, bool extras)
{
    PrepareLayers(scene);
    gSaveDiskProblem = 0;
    if (!file->printf("{\n\n") || tovelDocCmd_writeVersionBlock(file) == -1)
        return false;
    if (scene->mMovie != nullptr)
        scene->mMovie->WriteMovieData(file);
    if (gSaveDiskProblem != 0)
        return false;
    if (currentFrameOnly)
        gIOFlags |= kIOCurrentFrameOnly;
    else
        WriteLayers(file, scene);
    if (gSaveDiskProblem != 0)
        return false;
    if (!ForEach(scene->mActorList, [file](QEActor3D* a) { actorDoWriteGeomBlock(a, file); }) ||
        !ForEach(scene->mFigureList, [file](QEFigure* f) { figureDoWriteGeomBlocks(f, file); }) ||
        !ForEach(scene->mActorList, [file](QEActor3D* a) { actorDoWrite(a, file); }) ||
        !ForEach(scene->mFigureList, [file](QEFigure* f) { figureDoWriteActors(f, file); }))
        return false;
    scene->WriteDocBlock(file);
    if (extras) {
        if (scene->mIllustrationSettings != nullptr)
            scene->mIllustrationSettings->WriteIllustrationParms(file);
        if (scene->LipSync() != nullptr)
            scene->LipSync()->WriteBlock(file);
        if (QEClothSimulatorManager* cloth = scene->ClothSimulatorManager())
            cloth->WriteSimulators(file);
        WriteHairGrowthGroups(file, scene, nullptr);
        scene->NotifyHandler(kEventFaceBayWriting);
        scene->WriteFaceBayBlock(file);
    }
    return file->printf("setGeomHandlerOffset 0 0.3487 0\n") && file->printf("}\n");
}

int FinishSave(BFile* file, bool written)
{
    const bool closed = file->Close();
    if (!written)
        return 0;
    if (!closed) {
        BError::Show(BError::kError, 156, 148, 0);
        return 0;
    }
    return 1;
}

}  // namespace

int WriteLayers(BFile* file, QEScene* scene)
{
    if (file == nullptr || scene == nullptr || scene->mLayerManager == nullptr ||
        (gIOFlags & kIOPoseData) != 0)
        return 1;
    QEAnimationLayerManager* manager = scene->mLayerManager;
    for (int32_t i = 0; i < manager->NumbLayers(); ++i)
        if (QEAnimationLayer* layer = manager->GetLayer(i))
            layer->DoSave(file);
    return 1;
}

void QEScene::MarkAllFiguresIncludedInSelection(unsigned char include)
{
    for (int32_t i = 1; i <= mFigureList.Count(); ++i)
        if (QEFigure* figure = mFigureList.NthItem(i))
            figure->IncludeInSelection(include);
}

void QEScene::EndSetupMode(unsigned char keepChanges)
{
    if (mSetupFigure != nullptr && mSetupFigure->EndSetupMode(keepChanges) == 2)
        return;
    mFlags &= ~kSceneSetupMode;
    QEActor3D::sIgnoreVisibilityParm = false;
}

void QEScene::BeginSetupMode(unsigned char ask)
{
    // The flag comes first: the body parts build their bones only in setup mode.
    mFlags |= kSceneSetupMode;
    QEActor3D::sIgnoreVisibilityParm = true;
    if (mCurrentFigure != nullptr && mCurrentFigure->BeginSetupMode() == 1 && ask != 0) {
        char text[256];
        std::snprintf(text, sizeof text, "%s",
                      "This figure has morph targets. They may not survive setup mode.");
        GetIndStringAsCString(text, 3035, 13);
        bWarning(text);
    }
}

int QEScene::DoSaveV2(BFile* file, unsigned char currentFrameOnly)
{
    if (file == nullptr)
        return 0;
    MarkAllFiguresIncludedInSelection(1);
    SetupModeLeft setup(this);
    const bool written = WriteSceneBlocks(this, file, currentFrameOnly, true);
    return FinishSave(file, written);
}

int QEScene::DoSaveFiguresAndActors(BFile* file, unsigned char currentFrameOnly)
{
    if (file == nullptr)
        return 0;
    SetupModeLeft setup(this);
    const bool written = WriteSceneBlocks(this, file, currentFrameOnly, false);
    return FinishSave(file, written);
}

int QESaveSceneFile(QEScene* scene, const char* path, bool compress, SceneWriter writer)
{
    if (scene == nullptr)
        return 0;
    return QESaveFileByRename(path, compress,
                              [scene, writer](BFile* file) { return (scene->*writer)(file, 0); });
}

int QESaveFileByRename(const char* path, bool compress, const std::function<int(BFile*)>& write)
{
    std::string temporary;
    RV_WriteError error;
    if (QEWriteBesideFile(path, compress, write, &temporary, &error) != 1)
        return 0;
    if (!QECommitFile(temporary, path, &error)) {
        if (!error.inPlace)
            std::remove(temporary.c_str());
        return 0;
    }
    return 1;
}

int QESyncPath(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const bool synced = fsync(fd) == 0;
    const int saved = errno;
    close(fd);
    errno = saved;
    return synced ? 1 : 0;
}

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

// Keeps the cause, taken now, in *error (when given); false.
bool Failure(RV_WriteError* error, int failedError, const char* call, const std::string& path)
{
    if (error != nullptr)
        error->Set(failedError, call, path);
    return false;
}

}  // namespace

int QEWriteBesideFile(const char* path, bool compress, const std::function<int(BFile*)>& write,
                      std::string* temporary, RV_WriteError* error)
{
    if (error != nullptr)
        error->Clear();
    if (path == nullptr || path[0] == '\0')
        return Failure(error, ENOENT, "open", ""), -1;
    // A link stays a link: the new file goes beside the file it leads to.
    const std::string target = RV_ReplacedPath(path);
    if (target.empty())
        return Failure(error, errno, "open", path), -1;
    // A folder where the file should be would refuse only the rename, after the other files moved.
    struct stat old;
    const bool exists = stat(path, &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Failure(error, EISDIR, "open", target), -1;
    // A file this process may not write is not replaced through its folder either.
    RV_WriteError refused;
    if (!RV_MayReplace(target, &refused)) {
        if (error != nullptr)
            *error = refused;
        return -1;
    }
    std::string made = RV_HiddenPrefix(target, "tmp") + "XXXXXX";
    const int fd = mkostemp(&made[0], O_CLOEXEC);
    if (fd < 0)
        return Failure(error, errno, "open", RV_HiddenFolder(target)), -1;
    // The new file takes the older file's permissions, else those a new file would get.
    if (exists) {
        fchmod(fd, old.st_mode & 07777);
    } else {
        fchmod(fd, 0666 & ~RV_CurrentUmask());
    }
    close(fd);
    errno = 0;
    std::unique_ptr<BFile> file(
        BFile::OpenFile(made.c_str(), BFile::kBFileWrite | BFile::kBFileCreate, compress));
    if (file == nullptr) {
        const int opened = errno;
        std::remove(made.c_str());
        return Failure(error, opened, "open", made), -1;
    }
    RV_WriteError why;
    errno = 0;
    bool ok = write(file.get()) == 1;
    const int writeError = errno;
    // The writer may have closed the file already; the file keeps its first failed call (a write,
    // or that close) with its own errno, whatever the writer made of it, and that one is told.
    if (!file->Close()) {
        ok = false;
        why.Set(file->WriteError(), file->WriteErrorCall(), made);
    } else if (!ok && writeError != 0) {
        why.Set(writeError, "write", made);
    }
    file.reset();
    if (ok && !QESyncPath(made.c_str())) {
        ok = false;
        why.Take("fsync", made);
    }
    if (!ok) {
        why.Set(EIO, "write", made);  // a writer that failed with no system error
        std::remove(made.c_str());
        if (error != nullptr)
            *error = why;
        return 0;
    }
    *temporary = made;
    return 1;
}

int QECommitFile(const std::string& temporary, const char* path, RV_WriteError* error)
{
    const std::string target = RV_ReplacedPath(path ? path : "");
    if (target.empty())
        return Failure(error, errno, "open", path ? path : "");
    // The older file's owner and attributes go with its bytes, on the disk before the rename.
    const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Failure(error, errno, "open", temporary);
    if (RV_KeepAttributesOf(target, fd) && fsync(fd) != 0) {
        Failure(error, errno, "fsync", temporary);
        close(fd);
        return 0;
    }
    close(fd);
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        return Failure(error, errno, "rename", target);
    // The new name is only as lasting as the folder's entry for it.
    const std::string folder = FolderOf(target);
    if (!RV_SyncFolder(folder)) {
        Failure(error, errno, "fsync", folder);
        if (error != nullptr)
            error->inPlace = true;
        return 0;
    }
    return 1;
}

void RescueKorvuDoc(const char* path)
{
    if (QEScene::msCurrentScene != nullptr)
        QESaveSceneFile(QEScene::msCurrentScene, path, false, &QEScene::DoSaveV2);
}

namespace {

// The cache of one hair or cloth channel copied to its name for the new scene path; the channel
// then takes that path. Cloth goes in the older layout when the preference says so.
template <class Channel>
void CopyChannelCache(Channel* channel, const char* targetScenePath, bool olderLayout)
{
    if (!channel || channel->FinalPath().empty())
        return;
    const std::string target = channel->GetDesiredCacheFileName(targetScenePath);
    channel->CloseVertCacheFile();
    // The working copy holds the newest frames; a cache never opened since the scene was read
    // exists only as the saved copy.
    struct stat st;
    const std::string& source =
        stat(channel->WorkingName().c_str(), &st) == 0 ? channel->WorkingName() : channel->FinalPath();
    if (source != target) {
        if (olderLayout)
            QEClothDynamicsParm::SaveCacheFileAsK5Format(source.c_str(), target.c_str());
        else
            MacCopyFile(source.c_str(), target.c_str());
    }
    channel->SetCacheFileName(targetScenePath);
}

}  // namespace

int QECopyDynamicsCacheFiles(QEScene* scene, const char* targetScenePath)
{
    if (!scene || !targetScenePath)
        return -1;
    std::unique_ptr<BDynamicArray<QEActor3D*>> actors(scene->CreateAllActorList());
    for (int32_t i = 1; i <= actors->Count(); ++i) {
        QEActor3D* actor = actors->NthItem(i);
        BDynamicArray<QESceneObject*>* parms = actor ? actor->GetParmList() : nullptr;
        for (int32_t k = 1; parms && k <= parms->Count(); ++k) {
            QESceneObject* parm = parms->NthItem(k);
            CopyChannelCache(dynamic_cast<QEHairDynamicsParm*>(parm), targetScenePath, false);
            CopyChannelCache(dynamic_cast<QEClothDynamicsParm*>(parm), targetScenePath,
                             gKorvuPrefs.olderClothCacheLayout != 0);
        }
    }
    return -1;
}
