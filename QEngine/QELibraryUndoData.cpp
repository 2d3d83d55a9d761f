/*
 * Adds the content of library files to a scene and takes it out again, so that one record can
 * serve both undo and redo. The base record notes what the first read creates and keeps name tags
 * instead of pointers, which removal looks up and deletes. Light and camera records first write
 * the scene's present set to a cache file and read it back on removal; the hair record remembers
 * the hair that is replaced. The base AddActors clears mFirstAdd at its end, so work meant for the
 * first add must come before that call.
 */
#include "QEngine/QELibraryUndoData.h"

#include "Base/BFile.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEPoseHeader.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

// Every bit of `kind` must be present, not just one: for kind 6, id 7 matches and id 5 does not.
// An id can thus be of several kinds at once, which is why callers exclude some explicitly.
bool QELibraryUndoDataOfKind(uint32_t id, uint32_t kind)
{
    return (id & kind) == kind;
}

uint32_t QELibraryUndoDataNextSerial()
{
    // Numbers start at 1 and name the cache files, so two records do not write to the same one.
    // The atomic keeps that true when records are made on different threads.
    static std::atomic<uint32_t> serial{0};
    return ++serial;
}

// The file name in a buffer of 1,024 bytes, as the set readers take it.
std::string Cut(const char* file)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s", file != nullptr ? file : "");
    return buffer;
}

// The actor is listed by one of the figures or is one's balance marker or merged-key prop.
bool BelongsToFigure(const std::vector<QEFigure*>& figures, const QEActor3D* actor)
{
    for (const QEFigure* f : figures)
        if (f->mMergedKeyActor == actor || f->mCenterOfMassActor == actor ||
            f->mGoalCenterOfMassActor == actor || f->mActorList.Includes(const_cast<QEActor3D*>(actor)))
            return true;
    return false;
}

void GoTo(QEScene* scene, float frame)
{
    // A scene without a movie has no frame to go to, and the call then does nothing.
    if (scene->mMovie != nullptr)
        scene->mMovie->SetCurrentFrame(frame, kFrameUnchanged, kFrameNoInterpolation, kFrameUpdateMaterials);
}

}  // namespace

// ==== additions of library files ===================================================================

QELibraryActorUndoData::QELibraryActorUndoData()
{
    Init();
}

QELibraryActorUndoData::QELibraryActorUndoData(QEScene* scene, const char* libraryFile)
{
    Init();
    Set(scene, libraryFile);
}

QELibraryActorUndoData::~QELibraryActorUndoData() = default;

// Returns the record to its unused state: the tags are dropped and mFirstAdd is set, so the next
// AddActors captures again. Set, by contrast, changes only the scene and the file and keeps both.
void QELibraryActorUndoData::Init()
{
    mScene = nullptr;
    mLibraryFile = BString();
    mActorNameTags.clear();
    mFigureNameTags.clear();
    mActorNameTags.reserve(8);
    mFirstAdd = true;
}

void QELibraryActorUndoData::Set(QEScene* scene, const char* libraryFile)
{
    mScene = scene;
    mLibraryFile = BString(libraryFile != nullptr ? libraryFile : "");
}

// Called for each object made while AddActors has it installed; `record` is the data pointer set
// along with it. Body parts are actors by their bits as well, but they are left out because they
// come and go with their figure.
void QELibraryActorUndoData::ObjectCreatedFunc(QESceneObject* object, void* record)
{
    QELibraryActorUndoData* r = static_cast<QELibraryActorUndoData*>(record);
    if (r == nullptr || object == nullptr)
        return;
    const uint32_t id = object->GetType();
    if (QELibraryUndoDataOfKind(id, QESceneObject::kActorKind) &&
        !QELibraryUndoDataOfKind(id, QESceneObject::kBodyPartID)) {
        if (QEActor3D* actor = dynamic_cast<QEActor3D*>(object))
            r->mActorsAdded.push_back(actor);
    } else if (QELibraryUndoDataOfKind(id, QESceneObject::kFigureKind)) {
        if (QEFigure* figure = dynamic_cast<QEFigure*>(object))
            r->mFiguresAdded.push_back(figure);
    }
}

// Ignores its argument and reads mLibraryFile. The scene's reader is told whether this is the
// first add. Subclasses override this to read their own kind of file, and AddActors calls it on
// both the first and later runs.
int QELibraryActorUndoData::ReadLibraryFile(const char*)
{
    if (mScene == nullptr)
        return -1;
    return mScene->ReadPropLibraryFile(mLibraryFile.c_str(), mFirstAdd ? 1 : 0);
}

void QELibraryActorUndoData::AddActors()
{
    if (mScene == nullptr)
        return;
    mScene->NotifyHandler(kEventWorkBegins);
    if (mFirstAdd) {
        // The hook and its data are static and shared by all scene objects, so whatever was
        // installed is saved here and put back after the tags are filled. During the read the
        // earlier hook is not called.
        const QESceneObject::ObjectCreatedFunc hook = QESceneObject::msObjectCreatedFunc;
        void* data = QESceneObject::msObjectCreatedFuncCustomData;
        QESceneObject::msObjectCreatedFunc = ObjectCreatedFunc;
        QESceneObject::msObjectCreatedFuncCustomData = this;
        mActorsAdded.clear();
        mFiguresAdded.clear();
        ReadLibraryFile(mLibraryFile.c_str());
        // The actors of a figure the read made (its markers and merged-key prop among them) go
        // with the figure; a prop or hair the read put into a figure already there is its own.
        mActorsAdded.erase(std::remove_if(mActorsAdded.begin(), mActorsAdded.end(),
                                          [this](QEActor3D* a) { return BelongsToFigure(mFiguresAdded, a); }),
                           mActorsAdded.end());
        // The tags are sized first and then filled by index, while the pointers from the read are
        // still good. Only the tags outlive this call.
        SetNumActorNameTags(static_cast<int>(mActorsAdded.size()));
        for (size_t i = 0; i < mActorsAdded.size(); ++i)
            mScene->FillOutSceneObjectNameTag(mActorsAdded[i], mActorNameTags[i]);
        SetNumFigureNameTags(static_cast<int>(mFiguresAdded.size()));
        for (size_t i = 0; i < mFiguresAdded.size(); ++i)
            mScene->FillOutSceneObjectNameTag(mFiguresAdded[i], mFigureNameTags[i]);
        // Cleared at once, since these objects may be deleted later and the pointers would then
        // dangle.
        mActorsAdded.clear();
        mFiguresAdded.clear();
        QESceneObject::msObjectCreatedFunc = hook;
        QESceneObject::msObjectCreatedFuncCustomData = data;
    } else {
        // A redo captures nothing: the tags of the first run stay in use, which relies on the read
        // giving the objects the same names again.
        ReadLibraryFile(mLibraryFile.c_str());
    }
    mFirstAdd = false;
    mScene->NotifyHandler(kEventSceneChanged);
    mScene->NotifyHandler(kEventWorkEnds);
}

// Deletes what the tags still find, newest first, props before figures. An object that is no
// longer in the scene is skipped. The tags are kept, so the record can add and remove again any
// number of times.
void QELibraryActorUndoData::RemoveAddedActors()
{
    if (mScene == nullptr)
        return;
    mScene->NotifyHandler(kEventWorkBegins);
    for (int i = static_cast<int>(mActorNameTags.size()) - 1; i >= 0; --i) {
        QEActor3D* actor = FindActorAdded(i);
        if (actor == nullptr)
            continue;
        // Selecting only raises a scene bit: the selected actor is set here.
        gSelectedActor = actor;
        mScene->SelectActor(actor, false);
        mScene->DeleteProp(false, false);
    }
    for (int i = static_cast<int>(mFigureNameTags.size()) - 1; i >= 0; --i) {
        QEFigure* figure = FindFigureAdded(i);
        if (figure == nullptr)
            continue;
        mScene->SelectFigure(figure, false);
        mScene->NotifyHandler(kEventWorkBegins);
        // A figure takes the largest number present plus one: with this one gone, a redo gives
        // it the same number and name again.
        mScene->DeleteFigure(true, false, true);
        mScene->NotifyHandler(kEventWorkEnds);
    }
    mScene->NotifyHandler(kEventWorkEnds);
}

// Looks the object up on every call instead of keeping a pointer, because a redo creates it anew
// at another address. Null for an index out of range or a tag that finds nothing.
QEActor3D* QELibraryActorUndoData::FindActorAdded(int n)
{
    if (mScene == nullptr || n < 0 || n >= static_cast<int>(mActorNameTags.size()))
        return nullptr;
    return mScene->FindSceneObjectFromNameTag(mActorNameTags[static_cast<size_t>(n)]);
}

QEFigure* QELibraryActorUndoData::FindFigureAdded(int n)
{
    if (mScene == nullptr || n < 0 || n >= static_cast<int>(mFigureNameTags.size()))
        return nullptr;
    return mScene->FindSceneObjectFromNameTag(mFigureNameTags[static_cast<size_t>(n)]);
}

// An index outside the current count is ignored, so SetNumActorNameTags has to make room first.
void QELibraryActorUndoData::SetActorNameTag(int n, const QEActorNameTag& tag)
{
    if (n >= 0 && n < static_cast<int>(mActorNameTags.size()))
        mActorNameTags[static_cast<size_t>(n)] = tag;
}

void QELibraryActorUndoData::SetFigureNameTag(int n, const QEFigureNameTag& tag)
{
    if (n >= 0 && n < static_cast<int>(mFigureNameTags.size()))
        mFigureNameTags[static_cast<size_t>(n)] = tag;
}

void QELibraryActorUndoData::SetNumActorNameTags(int count)
{
    // A negative count is taken as zero; a smaller count drops tags from the end.
    mActorNameTags.resize(static_cast<size_t>(count > 0 ? count : 0));
}

void QELibraryActorUndoData::SetNumFigureNameTags(int count)
{
    mFigureNameTags.resize(static_cast<size_t>(count > 0 ? count : 0));
}

// ==== light and camera sets =========================================================================

QELibraryLightsAndCamerasUndoData::QELibraryLightsAndCamerasUndoData(QEScene* scene, float frame,
                                                                     const char* libraryFile)
    : QELibraryActorUndoData(scene, libraryFile), mSerial(QELibraryUndoDataNextSerial())
{
    Set(scene, frame, libraryFile);
    mClearFigKeysResponse = 2;
}

QELibraryLightsAndCamerasUndoData::~QELibraryLightsAndCamerasUndoData() = default;

// Notes the movie's length before anything is added; removal returns the movie to it. Without a
// movie mFrameCount keeps its earlier value.
void QELibraryLightsAndCamerasUndoData::Set(QEScene* scene, float frame, const char* libraryFile)
{
    QELibraryActorUndoData::Set(scene, libraryFile);
    mFrame = frame;
    if (scene != nullptr && scene->mMovie != nullptr)
        mFrameCount = scene->mMovie->GetNumbFrames();
    // More than one frame makes the file an animation: 1 gives false, 30 gives true.
    mAnimated = GetKorvuFileFrameCount(mLibraryFile.c_str(), nullptr, nullptr, nullptr) > 1;
}

// Makes the path from the cache folder, the serial and the suffix, such as 7.wg2 for serial 7. The
// parts are joined as they are, so the folder has to end with its separator. It is called on the
// first add only, which keeps the name the same if the compression setting changes later.
void QELibraryLightsAndCamerasUndoData::BuildRememberedFilePath()
{
    const std::string folder = UndoCacheDir().c_str();
    if (!folder.empty())
        mkdir(folder.c_str(), 0777);  // a folder that cannot be made fails the writer, which reports
    char name[32];
    std::snprintf(name, sizeof name, "%u.%s", mSerial, FileSuffix());
    mRememberedFilePath = BString((folder + name).c_str());
}

void QELibraryLightsAndCamerasUndoData::AddParmWithKeyLastFrame(QEParm* channel)
{
    if (mScene == nullptr || channel == nullptr)
        return;
    mParmsWithKeyLastFrame.emplace_back();
    mScene->FillOutSceneObjectNameTag(channel, mParmsWithKeyLastFrame.back());
}

// Compares name tags, not addresses, because reading a set may have made the channel anew since it
// was recorded.
bool QELibraryLightsAndCamerasUndoData::ParmHadKeyLastFrame(QEParm* channel)
{
    if (mScene == nullptr || channel == nullptr)
        return false;
    QEParmNameTag tag;
    mScene->FillOutSceneObjectNameTag(channel, tag);
    for (const QEParmNameTag& had : mParmsWithKeyLastFrame)
        if (had.Matches(tag))
            return true;
    return false;
}

// Runs `step` on the channels of each actor the subclass accepts, first the scene's own actors and
// then those listed by the figures. `step` is a plain function pointer, so a lambda passed here
// cannot capture and gets its state through the record. These lists count from 1.
void QELibraryLightsAndCamerasUndoData::ForEachChannel(void (*step)(QELibraryLightsAndCamerasUndoData*,
                                                                    QEParm*))
{
    if (mScene == nullptr)
        return;
    auto actorStep = [&](QEActor3D* actor) {
        if (actor == nullptr || !ActorIsMyType(actor))
            return;
        BDynamicArray<QESceneObject*>* channels = actor->GetParmList();
        for (int32_t i = 1; channels != nullptr && i <= channels->Count(); ++i)
            if (QEParm* channel = dynamic_cast<QEParm*>(channels->NthItem(i)))
                step(this, channel);
    };
    for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i)
        actorStep(mScene->mActorList.NthItem(i));
    for (int32_t f = 1; f <= mScene->mFigureList.Count(); ++f) {
        QEFigure* figure = mScene->mFigureList.NthItem(f);
        for (int32_t i = 1; figure != nullptr && i <= figure->mActorList.Count(); ++i)
            actorStep(figure->mActorList.NthItem(i));
    }
}

// Notes which channels already have a key on the last frame, so that RemoveLastFrameKeys can spare
// them. Frames count from 0: with 30 frames the last is 29.
void QELibraryLightsAndCamerasUndoData::RecordParmsWithKeyLastFrame()
{
    ForEachChannel([](QELibraryLightsAndCamerasUndoData* record, QEParm* channel) {
        if (channel->HasKeyAtFrame(static_cast<float>(record->mFrameCount - 1)))
            record->AddParmWithKeyLastFrame(channel);
    });
}

// Gives the key lists their remembered length back, then deletes a key on the last frame unless it
// was recorded before the add. With 30 frames, a key at 29 that was not there earlier goes and one
// that was stays.
void QELibraryLightsAndCamerasUndoData::RemoveLastFrameKeys()
{
    ForEachChannel([](QELibraryLightsAndCamerasUndoData* record, QEParm* channel) {
        if (QEInterp* keys = channel->GetInterp())
            keys->TotalFrames(record->mFrameCount);
        const int last = record->mFrameCount - 1;
        if (channel->HasKeyAtFrame(static_cast<float>(last)) && !record->ParmHadKeyLastFrame(channel))
            channel->DeleteKey(last);
    });
}

void QELibraryLightsAndCamerasUndoData::AddActors()
{
    QELibraryActorUndoData::AddActors();
}

void QELibraryLightsAndCamerasUndoData::RemoveAddedActors()
{
    QELibraryActorUndoData::RemoveAddedActors();
}

// Remembers the present set before the base class reads the new one; the other way round, the
// cache file would already hold the addition. The base call also has to come last because it
// clears mFirstAdd. The move to mFrame is made on a redo too.
void QELibraryLightsAndCamerasUndoData::AddActorsWritingSet(void (*write)(QEScene* scene, const char* file))
{
    if (mScene == nullptr)
        return;
    GoTo(mScene, mFrame);
    if (mFirstAdd) {
        BuildRememberedFilePath();
        // For an animated set the global range is widened to the whole movie, 0 to 29 for 30
        // frames, so that the cache file covers all of it. The caller's range is put back right
        // after the write.
        const int32_t first = gIOStartFrame, last = gIOEndFrame;
        if (mScene->mMovie != nullptr && mAnimated) {
            gIOStartFrame = 0;
            gIOEndFrame = mScene->mMovie->GetNumbFrames() - 1;
        }
        write(mScene, mRememberedFilePath.c_str());
        if (mScene->mMovie != nullptr) {
            if (mAnimated) {
                gIOStartFrame = first;
                gIOEndFrame = last;
            }
            RecordParmsWithKeyLastFrame();
        }
    }
    QELibraryActorUndoData::AddActors();
}

// Runs `read` with the stored answer about clearing keys and then restores the scene's settings
// and the selection. It gives 0 on success and -1 without a scene or when the read fails.
int QELibraryLightsAndCamerasUndoData::ReadSet(const char* file, bool keepSelectionWhenLight,
                                               bool (*read)(QEScene*, const char*, void*), void* data)
{
    if (mScene == nullptr)
        return -1;
    QEActor3D* selected = gSelectedActor;
    // With the flag set, a selected light is forgotten here and not selected again after the read;
    // any other selected actor is.
    if (keepSelectionWhenLight && selected != nullptr &&
        QELibraryUndoDataOfKind(selected->GetType(), QESceneObject::kLightID))
        selected = nullptr;
    mScene->NotifyHandler(kEventWorkBegins);
    const std::string name = Cut(file);
    const bool ask = mScene->ClearFigKeysAsk();
    const BError::RESPONSE answer = mScene->ClearFigKeysResponse();
    // A repeat must not put the question again, so asking is turned off and the answer from the
    // first run is supplied.
    if (!mFirstAdd) {
        mScene->SetClearFigKeysAsk(false);
        mScene->SetClearFigKeysResponse(mClearFigKeysResponse);
    }
    // A failed read puts both settings back too, and leaves mClearFigKeysResponse and the
    // selection as they are.
    if (!read(mScene, name.c_str(), data)) {
        mScene->SetClearFigKeysAsk(ask);
        mScene->SetClearFigKeysResponse(answer);
        return -1;
    }
    // The answer must be taken before the next lines put the old one back, or a redo would repeat
    // the wrong one.
    if (mFirstAdd)
        mClearFigKeysResponse = mScene->ClearFigKeysResponse();
    mScene->SetClearFigKeysAsk(ask);
    mScene->SetClearFigKeysResponse(answer);
    if (selected != nullptr) {
        gSelectedActor = selected;
        mScene->SelectActor(selected, true);
    }
    return 0;
}

// ---- lights ----

QELibraryLightUndoData::QELibraryLightUndoData(QEScene* scene, float frame, const char* libraryFile,
                                               int lightSetMode)
    : QELibraryLightsAndCamerasUndoData(scene, frame, libraryFile), mLightSetMode(lightSetMode)
{}

QELibraryLightUndoData::~QELibraryLightUndoData() = default;

void QELibraryLightUndoData::Set(QEScene* scene, float frame, const char* libraryFile, int lightSetMode)
{
    QELibraryLightsAndCamerasUndoData::Set(scene, frame, libraryFile);
    mLightSetMode = lightSetMode;
}

// Follows the compression setting at the time of the call; BuildRememberedFilePath stores the
// result in the path.
const char* QELibraryLightUndoData::FileSuffix() const
{
    return BFile::CompressOutputFiles() ? "wgz" : "wg2";
}

bool QELibraryLightUndoData::ActorIsMyType(const QEActor3D* actor) const
{
    return actor != nullptr && QELibraryUndoDataOfKind(actor->GetType(), QESceneObject::kLightID);
}

int QELibraryLightUndoData::ReadLibraryFile(const char* file)
{
    // The reader takes a plain function pointer, so the light set mode travels as a pointer to the
    // member. A redo thus uses the same mode as the first add.
    const int result = ReadSet(
        file, true,
        [](QEScene* scene, const char* name, void* mode) {
            return ReadLightSet(scene, name, nullptr, 1, *static_cast<int32_t*>(mode)) != 0;
        },
        &mLightSetMode);
    if (result == 0 && mScene != nullptr)
        mScene->NotifyHandler(kEventSceneChanged);
    return result;
}

void QELibraryLightUndoData::AddActors()
{
    AddActorsWritingSet(
        [](QEScene* scene, const char* file) { WriteLightSet(scene, file, nullptr, 0, 1, 1, 1); });
}

// Undoes the addition by reading the remembered set back; unlike the camera record, it does not
// call the base removal by tag.
void QELibraryLightUndoData::RemoveAddedActors()
{
    if (mScene == nullptr)
        return;
    if (QEMovie* movie = mScene->mMovie) {
        // The length comes first, so that the set is read into a movie as long as the one it was
        // written from. An animated set is read at frame 0, a still one at mFrame.
        movie->SetNumbFrames(mFrameCount, kFrameCountQuiet);
        GoTo(mScene, mAnimated ? 0.0f : mFrame);
    }
    ReadLightSet(mScene, mRememberedFilePath.c_str(), nullptr, 1, 1);
    // Has to follow the read, since it looks at the keys the channels have after it.
    if (mAnimated)
        RemoveLastFrameKeys();
    GoTo(mScene, mFrame);
    mScene->NotifyHandler(kEventSceneChanged);
}

// ---- cameras ----

QELibraryCameraUndoData::QELibraryCameraUndoData(QEScene* scene, float frame, const char* libraryFile)
    : QELibraryLightsAndCamerasUndoData(scene, frame, libraryFile)
{}

QELibraryCameraUndoData::~QELibraryCameraUndoData() = default;

const char* QELibraryCameraUndoData::FileSuffix() const
{
    return BFile::CompressOutputFiles() ? "wkz" : "wk2";
}

// A light's type id has every bit of the camera kind: its channels are the record's too.
bool QELibraryCameraUndoData::ActorIsMyType(const QEActor3D* actor) const
{
    return actor != nullptr && QELibraryUndoDataOfKind(actor->GetType(), QESceneObject::kCameraID);
}

int QELibraryCameraUndoData::ReadLibraryFile(const char* file)
{
    QEActor3D* selected = gSelectedActor;
    const int result = ReadSet(
        file, false,
        [](QEScene* scene, const char* name, void*) { return ReadCameraSet(scene, name, nullptr) != 0; },
        nullptr);
    // The redraw is raised only if the selected actor is the same as before the read.
    if (result == 0 && mScene != nullptr && gSelectedActor == selected)
        mScene->NotifyHandler(kEventRedrawViews);
    return result;
}

void QELibraryCameraUndoData::AddActors()
{
    AddActorsWritingSet(
        [](QEScene* scene, const char* file) { WriteCameraSet(scene, file, nullptr, 0, 0, 1); });
}

void QELibraryCameraUndoData::RemoveAddedActors()
{
    if (mScene == nullptr)
        return;
    if (QEMovie* movie = mScene->mMovie) {
        movie->SetNumbFrames(mFrameCount, kFrameCountQuiet);
        GoTo(mScene, mAnimated ? 0.0f : mFrame);
    }
    // The remembered set is read back first, and then the cameras that were added are deleted by
    // tag. Removing last-frame keys comes after both, so it walks only the channels that remain.
    ReadCameraSet(mScene, mRememberedFilePath.c_str(), nullptr);
    QELibraryActorUndoData::RemoveAddedActors();
    if (mAnimated)
        RemoveLastFrameKeys();
    GoTo(mScene, mFrame);
}

// ==== hair ===========================================================================================

QELibraryHairAddUndoData::QELibraryHairAddUndoData(QEScene* scene, QEFigure* figure, const char* libraryFile)
    : QELibraryActorUndoData(scene, libraryFile)
{
    // The base constructor has already set the scene, which RememberFigure needs to fill the tag.
    // Set keeps the same order for the same reason.
    RememberFigure(figure);
}

QELibraryHairAddUndoData::~QELibraryHairAddUndoData() = default;

void QELibraryHairAddUndoData::Set(QEScene* scene, QEFigure* figure, const char* libraryFile)
{
    QELibraryActorUndoData::Set(scene, libraryFile);
    RememberFigure(figure);
}

void QELibraryHairAddUndoData::RememberFigure(QEFigure* figure)
{
    // A null figure or scene leaves the earlier tag as it is.
    if (mScene != nullptr && figure != nullptr)
        mScene->FillOutSceneObjectNameTag(figure, mFigureNameTag);
}

QEFigure* QELibraryHairAddUndoData::FindFigure()
{
    return mScene != nullptr ? mScene->FindSceneObjectFromNameTag(mFigureNameTag) : nullptr;
}

// Reads the file it is given, cut to the buffer length, and passes the same last argument on a
// first add and on a redo.
int QELibraryHairAddUndoData::ReadLibraryFile(const char* file)
{
    if (mScene == nullptr)
        return -1;
    return mScene->ReadHairSet(Cut(file).c_str(), nullptr, 1);
}

// Notes the hair that may be replaced, lets the base class read the new hair, and then checks
// whether the old one is really gone. This runs in full on a redo too, because the figure and its
// hair may be different objects by then.
void QELibraryHairAddUndoData::AddActors()
{
    QEActor3D* hair = nullptr;
    if (mScene != nullptr) {
        QEFigure* figure = FindFigure();
        mScene->SelectFigure(figure, false);
        hair = figure != nullptr ? figure->FindReplaceableHairActor() : nullptr;
    }
    mHairReplaced = false;
    if (hair != nullptr) {
        mHairReplaced = true;
        // The old hair must be recorded before the read, which may delete it; afterwards `hair`
        // serves as an address to compare and nothing more.
        mHairDeletion.SetFromActor(hair);
        // The prop writer writes the selected prop: the old hair, only while it is remembered.
        QEActor3D* selected = gSelectedActor;
        gSelectedActor = hair;
        mHairDeletion.Remember();
        gSelectedActor = selected;
    }
    QELibraryActorUndoData::AddActors();
    // The old hair may be gone: only its address is compared. Hair of a figure is listed by the
    // figure, not among the scene's free actors.
    if (hair != nullptr && mScene != nullptr) {
        bool listed = mScene->ActorIsInScene(hair);
        for (int32_t i = 1; !listed && i <= mScene->mFigureList.Count(); ++i)
            listed = mScene->mFigureList.NthItem(i)->mActorList.Includes(hair);
        // Hair that is still listed was kept beside the new one, and restoring it on removal would
        // give the figure a second copy.
        mHairReplaced = !listed;
    }
}

// The added hair goes first and the old one comes back after it. When nothing was replaced,
// mHairDeletion is left alone, as it may be empty or hold hair from an earlier run.
void QELibraryHairAddUndoData::RemoveAddedActors()
{
    QELibraryActorUndoData::RemoveAddedActors();
    if (mHairReplaced)
        mHairDeletion.RestoreDeletedActor();
}
