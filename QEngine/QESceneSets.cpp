// Scene services around library set files of props and lights: deleting the selected prop or
// light with its children, the prop set writer and reader, and the light set writer and reader.
// A set file holds the version block, the geometry blocks and the blocks of the actors it keeps.
#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BPath.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerProp.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEFigureBlockCommands.h"
#include "QEngine/QEHairCommands.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QESceneWrite.h"
#include "QEngine/QEUniverse.h"
#include "QEngine/QEZoneProp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

uint8_t gUndoingDelete = 0;

namespace {

constexpr uint32_t kPropSetCompressed = 0x7772325A;  // 'wr2Z'
const char kPropFolder[] = ":Runtime:libraries:props:";
const char kLightFolder[] = ":Runtime:libraries:light:";
const char kHairFolder[] = ":Runtime:libraries:hair:";

void AddOnce(std::vector<QEActor3D*>& list, QEActor3D* actor)
{
    if (actor != nullptr && std::find(list.begin(), list.end(), actor) == list.end())
        list.push_back(actor);
}

// The actor, its descendants and, for a deformer prop, its base and zones: what a prop set keeps.
std::vector<QEActor3D*> PropWithHelpers(QEActor3D* prop)
{
    std::vector<QEActor3D*> out;
    AddOnce(out, prop);
    BDynamicArray<QEActor3D*> below;
    CreateChildrenList(prop, below);
    for (int32_t i = 1; i <= below.Count(); ++i)
        AddOnce(out, below.NthItem(i));
    if (QEDeformerProp* deformer = dynamic_cast<QEDeformerProp*>(prop)) {
        AddOnce(out, deformer->mBase);
        for (int32_t i = 1; i <= deformer->mZones.Count(); ++i)
            AddOnce(out, deformer->mZones.NthItem(i));
    }
    return out;
}

// The path of a set file: the name itself with fullPath, else the library folder [folder:] name
// below the content root.
std::string SetPath(const char* library, const char* name, const char* folder, bool fullPath)
{
    if (fullPath)
        return name;
    std::string colon = library;
    if (folder != nullptr && folder[0] != '\0')
        colon += std::string(folder) + ":";
    colon += name;
    return BPath(colon.c_str(), BPath::kMacPath, KorvuContentRootPath().c_str()).GetFullPath().c_str();
}

// Writes the listed actors, and only they, as a set file: their actors and channels are put in
// the selection while they are written and get their own selection back after. 1 when written.
int WriteActorSet(QEScene* scene, const std::string& path, bool compress,
                  const std::vector<QEActor3D*>& actors, QEActor3D* hairBase, bool clearKeys = false)
{
    struct Saved {
        QEActor3D* actor;
        bool selected;
        std::vector<std::pair<QEParm*, bool>> channels;
    };
    std::vector<Saved> saved;
    for (QEActor3D* a : actors) {
        Saved s{a, (a->mFlags & kActorInSelection) != 0, {}};
        BDynamicArray<QESceneObject*>* list = a->GetParmList();
        for (int32_t i = 1; list != nullptr && i <= list->Count(); ++i)
            if (QEParm* p = dynamic_cast<QEParm*>(list->NthItem(i))) {
                s.channels.push_back({p, (p->mFlags & kParmInSelection) != 0});
                p->mFlags |= kParmInSelection;
            }
        a->IncludeInSelection(true);
        saved.push_back(std::move(s));
    }
    const uint32_t mode = gIOFlags;
    gIOFlags |= kIOSelectedOnly;
    const int written = QESaveFileByRename(path.c_str(), compress, [&](BFile* file) {
        gSaveDiskProblem = 0;
        bool ok = file->printf("{\n\n") && tovelDocCmd_writeVersionBlock(file) != -1;
        // An animated set clears the keys of the frames it brings, and may lengthen the timeline.
        if (ok && clearKeys)
            ok = file->printf("\nclearFigureKeys %ld\n", static_cast<long>(gIOEndFrame) - gIOStartFrame + 1);
        for (QEActor3D* a : actors)
            if (ok)
                actorDoWriteGeomBlock(a, file);
        for (QEActor3D* a : actors)
            if (ok)
                actorDoWrite(a, file);
        if (ok && hairBase != nullptr)
            WriteHairGrowthGroups(file, scene, hairBase);
        ok = ok && gSaveDiskProblem == 0 && file->printf("}\n");
        const bool closed = file->Close();
        return ok && closed ? 1 : 0;
    });
    gIOFlags = mode;
    for (const Saved& s : saved) {
        s.actor->IncludeInSelection(s.selected);
        for (const auto& [p, was] : s.channels)
            p->mFlags = was ? (p->mFlags | kParmInSelection) : (p->mFlags & ~kParmInSelection);
    }
    return written;
}

// The actor and its descendants out of every list of the scene and deleted, children first.
void DeleteActorTree(QEScene* scene, QEActor3D* actor)
{
    std::vector<QEActor3D*> doomed = {actor};
    BDynamicArray<QEActor3D*> below;
    CreateChildrenList(actor, below);
    for (int32_t i = 1; i <= below.Count(); ++i)
        doomed.push_back(below.NthItem(i));
    // The registries hold actor pointers; they are made again on first need.
    scene->DeleteCollisionRegistries();
    for (QEActor3D* a : doomed) {
        scene->mActorList.Remove(a);
        scene->mLightList.Remove(a);
        if (a->mFigure != nullptr)
            a->mFigure->RemoveActor(a);
        for (int32_t f = 1; f <= scene->mFigureList.Count(); ++f) {
            QEFigure* figure = scene->mFigureList.NthItem(f);
            figure->mActorList.Remove(a);
            if (figure->mCenterOfMassActor == a)
                figure->mCenterOfMassActor = nullptr;
            if (figure->mGoalCenterOfMassActor == a)
                figure->mGoalCenterOfMassActor = nullptr;
        }
        if (gSelectedActor == a)
            gSelectedActor = nullptr;
    }
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        delete *it;
    scene->ActorDeleted();
}

// The actor is one of the scene's free actors or listed by one of its figures.
bool Holds(const QEScene* scene, const QEActor3D* actor)
{
    if (actor == nullptr)
        return false;
    if (scene->ActorIsInScene(actor))
        return true;
    for (int32_t i = 1; i <= scene->mFigureList.Count(); ++i)
        if (scene->mFigureList.NthItem(i)->mActorList.Includes(const_cast<QEActor3D*>(actor)))
            return true;
    return false;
}

// The hair props a hair library read creates; the hook that was in place is called on.
struct HairReadHook {
    QESceneObject::ObjectCreatedFunc previous = nullptr;
    void* previousData = nullptr;
    std::vector<QEActor3D*> hair;
};

void HairCreated(QESceneObject* object, void* data)
{
    auto* hook = static_cast<HairReadHook*>(data);
    if (hook == nullptr)
        return;
    if (object != nullptr && object->GetType() == QEHairProp::kID)
        if (QEActor3D* hair = dynamic_cast<QEActor3D*>(object))
            hook->hair.push_back(hair);
    if (hook->previous != nullptr)
        hook->previous(object, hook->previousData);
}

}  // namespace

void QEDeleteFigureWithActors(QEFigure* figure)
{
    if (figure == nullptr)
        return;
    QEScene* scene = figure->mScene;
    // Its list holds its body parts and its balance markers; the scene deletes no actor of a
    // figure it no longer lists. The figure goes first, so that its chains and lists are gone
    // before the actors they name.
    std::vector<QEActor3D*> actors;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        AddOnce(actors, figure->mActorList.NthItem(i));
    AddOnce(actors, figure->mCenterOfMassActor);
    AddOnce(actors, figure->mGoalCenterOfMassActor);
    if (scene != nullptr) {
        scene->DeleteCollisionRegistries();
        scene->mFigureList.Remove(figure);
        if (scene->mCurrentFigure == figure)
            scene->mCurrentFigure = nullptr;
        for (QEActor3D* a : actors) {
            scene->mActorList.Remove(a);
            scene->mLightList.Remove(a);
        }
        scene->ActorDeleted();
    }
    delete figure;
    for (QEActor3D* a : actors) {
        if (gSelectedActor == a)
            gSelectedActor = nullptr;
        delete a;
    }
}

int QEScene::DeleteFigure(unsigned char, unsigned char, unsigned char)
{
    QEFigure* figure = mCurrentFigure;
    if (figure == nullptr)
        return 0;
    QEDeleteFigureWithActors(figure);
    mCurrentFigure = mFigureList.Count() > 0 ? mFigureList.NthItem(1) : nullptr;
    NotifyHandler(kEventSceneChanged);
    return 1;
}

int QEScene::DeleteProp(unsigned char, bool)
{
    QEActor3D* actor = gSelectedActor;
    if (actor == nullptr || actor->mScene != this)
        return 0;
    // A figure's merged-key prop is the figure's own and goes only with it.
    for (int32_t i = 1; i <= mFigureList.Count(); ++i)
        if (mFigureList.NthItem(i)->mMergedKeyActor == actor)
            return 0;
    DeleteActorTree(this, actor);
    NotifyHandler(kEventSceneChanged);
    return 1;
}

int QEScene::ReadPropLibraryFile(const char* path, unsigned char warnSkippedChannels)
{
    const uint32_t mode = gIOFlags;
    gIOFlags = kIOPropLibrary | kIOStandard;
    const int read = ReadScript(path, warnSkippedChannels, nullptr, 1, 0, 1);
    gIOFlags = mode;
    return read;
}

int QEScene::ReadHairSet(const char* name, const char* folder, unsigned char fullPath)
{
    if (name == nullptr)
        return -1;
    QEFigure* figure = mCurrentFigure;
    QEActor3D* old = figure != nullptr ? figure->FindReplaceableHairActor() : nullptr;
    // The old hair gives up its name while the file is read, so that the new hair takes the
    // replaceable name in the figure; it gets it back when nothing replaces it.
    const std::string oldName = old != nullptr ? old->GetInternalName() : "";
    if (old != nullptr) {
        const size_t colon = oldName.rfind(':');
        old->QESceneObject::SetInternalName(
            ("replacedHair" + (colon != std::string::npos ? oldName.substr(colon) : std::string())).c_str());
    }
    HairReadHook hook;
    hook.previous = QESceneObject::msObjectCreatedFunc;
    hook.previousData = QESceneObject::msObjectCreatedFuncCustomData;
    QESceneObject::msObjectCreatedFunc = HairCreated;
    QESceneObject::msObjectCreatedFuncCustomData = &hook;
    const uint32_t mode = gIOFlags;
    gIOFlags = kIOPropLibrary | kIOHairLibrary | kIOStandard;
    const int read =
        ReadScript(SetPath(kHairFolder, name, folder, fullPath != 0).c_str(), 0, nullptr, 1, 0, 1);
    gIOFlags = mode;
    QESceneObject::msObjectCreatedFunc = hook.previous;
    QESceneObject::msObjectCreatedFuncCustomData = hook.previousData;
    // The old hair goes only once new hair is in: a failed or hairless read leaves it.
    const bool brought = std::any_of(hook.hair.begin(), hook.hair.end(), [this, old](QEActor3D* hair) {
        return hair != old && Holds(this, hair);
    });
    if (read != 0 || !brought || !Holds(this, old)) {
        if (Holds(this, old))
            old->QESceneObject::SetInternalName(oldName.c_str());
        return read;
    }
    QEActor3D* selected = gSelectedActor;
    gSelectedActor = old;
    DeleteProp(0, false);
    if (selected != old && Holds(this, selected))
        gSelectedActor = selected;
    return read;
}

int QEProp::WritePropSet(char* path, char* folder, char*, unsigned long typeCode, unsigned char anyKind,
                         unsigned char fullPath, unsigned char)
{
    QEActor3D* prop = gSelectedActor;
    QEScene* scene = prop != nullptr ? prop->mScene : nullptr;
    if (path == nullptr || scene == nullptr || (!anyKind && !prop->IsKindOf(QESceneObject::kPropKind)))
        return 0;
    const std::string file = SetPath(kPropFolder, path, folder, fullPath != 0);
    // Saved as a smart prop (the stored answer; the question is not asked) the prop keeps its
    // link to its parent, found by name when the file is read.
    const uint8_t smart = prop->mSmartParent;
    if (prop->mParent != nullptr && std::strcmp(prop->mParent->GetInternalName(), "UNIVERSE") != 0 &&
        scene->SaveAsSmartPropResponse() == 1)
        prop->mSmartParent = 1;
    const int written =
        WriteActorSet(scene, file, typeCode == kPropSetCompressed, PropWithHelpers(prop), prop);
    prop->mSmartParent = smart;
    return written;
}

int ReadLightSet(QEScene* scene, const char* name, const char* folder, unsigned char fullPath, int mode)
{
    if (scene == nullptr || name == nullptr)
        return 1;
    std::vector<QEActor3D*> lights;
    for (int32_t i = 1; i <= scene->mLightList.Count(); ++i)
        lights.push_back(scene->mLightList.NthItem(i));
    if (mode == 1) {
        for (QEActor3D* light : lights)
            if (scene->mLightList.Includes(light))
                DeleteActorTree(scene, light);
    } else if (mode == 2) {
        for (QEActor3D* light : lights)
            light->SetOnOff(false, true);
    }
    const uint32_t io = gIOFlags;
    gIOFlags = kIOLightSet | kIOFrameRange | kIOStandard | kIOUpdateExisting;  // lights are made anew
    scene->ReadScript(SetPath(kLightFolder, name, folder, fullPath != 0).c_str(), 0, nullptr, 1, 0, 1);
    gIOFlags = io;
    scene->NotifyHandler(kEventSceneChanged);
    return 1;
}

int WriteLightSet(QEScene* scene, const char* name, const char* folder, unsigned char animated,
                  unsigned char fullPath, unsigned char noRangeQuestion, unsigned char setMode)
{
    if (scene == nullptr || name == nullptr)
        return 0;
    if (setMode)
        gIOFlags = animated ? (kIOSelectedOnly | kIOStandard | kIOUpdateExisting) : kIOIdle;
    const QEMovie* movie = scene->mMovie;
    if (!noRangeQuestion && movie != nullptr && movie->GetNumbFrames() > 1 &&
        scene->GetAniRangeToSave(&gIOStartFrame, &gIOEndFrame) != 0)
        return 0;
    std::vector<QEActor3D*> lights;
    for (int32_t i = 1; i <= scene->mLightList.Count(); ++i)
        lights.push_back(scene->mLightList.NthItem(i));
    return WriteActorSet(scene, SetPath(kLightFolder, name, folder, fullPath != 0),
                         BFile::CompressOutputFiles(), lights, nullptr,
                         (gIOFlags & kIOCurrentFrameOnly) == 0);
}
