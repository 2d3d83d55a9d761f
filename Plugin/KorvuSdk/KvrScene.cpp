/*
 * Opens, counts, poses, exports and saves one engine scene on behalf of a host. Most entry points
 * first make the universe and scene current, because the engine works through globals that several
 * scenes share. An open builds a fresh engine scene, reads into it, then resolves textures and
 * takes the inventory. An export lends an enumerator to the scene while it computes and draws. A
 * save writes temporary files first and gives them their final names in a second step, so a failed
 * write leaves the earlier scene and morph files in place.
 */
#include "Plugin/KorvuSdk/KvrScene.h"

#include "Base/BFile.h"
#include "MEngine/source/MEMaterial.h"
#include "Plugin/KorvuSdk/KvrActor.h"
#include "Plugin/KorvuSdk/KvrGeometryEnumerator.h"
#include "Plugin/KorvuSdk/KvrGlobalContext.h"
#include "Plugin/KorvuSdk/KvrParm.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "Plugin/KorvuSdk/QEGeometryExportEnumerator.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEForceProp.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEMorphReaderManager.h"
#include "QEngine/QEMorphWriter.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneWrite.h"
#include "QEngine/QETextureHandler.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_base/rv_replacingset.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <new>
#include <string>

// One callback for all scenes. While it is null, every search for a missing file ends as not
// found.
KvrScene::LocateMissingFileProc KvrScene::mLocateMissingFileProc = nullptr;

namespace {

// The scene readers parse numbers in the "C" format: this thread reads under a "C" locale of its
// own while the scope lasts, and the caller's locale comes back on every path out.
class CLocaleScope {
public:
    // uselocale changes this thread only, unlike setlocale, so other threads keep their number
    // format. If newlocale fails, mC is null and both constructor and destructor leave the locale
    // alone.
    CLocaleScope() : mC(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)))
    {
        if (mC)
            mPrevious = uselocale(mC);
    }
    ~CLocaleScope()
    {
        if (mC) {
            // The previous locale has to be back in force before mC is freed, as a locale in use
            // must not be released.
            uselocale(mPrevious);
            freelocale(mC);
        }
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t mC;
    locale_t mPrevious = static_cast<locale_t>(nullptr);
};

// Our file-search callback while the scope lasts; the one before comes back afterwards.
class SearchProcScope {
public:
    explicit SearchProcScope(BFileSearch::SearchProc proc) : mPrevious(BFileSearch::smSearchProc)
    {
        BFileSearch::smSearchProc = proc;
    }
    // The callback is a global, so nested scopes must end in reverse order, which automatic
    // objects do.
    ~SearchProcScope() { BFileSearch::smSearchProc = mPrevious; }
    SearchProcScope(const SearchProcScope&) = delete;
    SearchProcScope& operator=(const SearchProcScope&) = delete;

private:
    BFileSearch::SearchProc mPrevious;
};

// The scene and morph file a save of path writes: the extension the compression asks, taken whole
// (a path the file system cannot take fails the save with its reason), links followed.
void SceneFilePaths(const char* path, bool compressed, std::string* scene, std::string* morphs)
{
    BKorvuPath target(path ? path : "");
    // Saving "a.ws3" compressed gives the scene "a.wsz" and the morph file "a.wvd".
    target.ForceExtension(BString(compressed ? "wsz" : "ws3"), true);
    *scene = RV_ReplacedPath(target.GetFullPath().c_str());
    // Built from the path before links are followed: if the scene's name is a link, the morph file
    // still belongs beside the link's name, unless it is a link itself.
    BKorvuPath beside(target);
    beside.ForceExtension(BString("wvd"), true);
    *morphs = RV_ReplacedPath(beside.GetFullPath().c_str());
}

// Copies at most size - 1 characters. strncpy writes no terminator when the text fills that space,
// hence the explicit last byte; size must be at least 1.
void CopyCut(char* to, size_t size, const char* from)
{
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}
}  // namespace

// ---- life ------------------------------------------------------------------------------------------

KvrScene::KvrScene(KvrUniverse* universe) : mUniverse(universe), mScene(nullptr), mOwnsScene(1) {}

// Wraps a scene that somebody else owns. The inventory also makes it the current scene, and with
// no universe set there is none to activate.
KvrScene::KvrScene(QEScene* scene) : mUniverse(nullptr), mScene(scene), mOwnsScene(0)
{
    DoInventory();
}

KvrScene::~KvrScene()
{
    ReleaseCurrentTexture();
    DestroyHierarchy();
    if (!mScene)
        return;
    // Done for borrowed scenes too: the wrapper gives up its place as current, but the engine
    // scene itself lives on.
    if (QEScene::msCurrentScene == mScene)
        QEScene::msCurrentScene = nullptr;
    if (mOwnsScene) {
        // The handler and the timeline global must not keep pointing at the scene.
        if (gTextureHandler && gTextureHandler->Scene() == mScene)
            gTextureHandler->SetScene(nullptr);
        // The universe's snapshot is cleaned as well as the globals, since loading it later would
        // put the deleted scene's pointers back into them.
        KvrGlobalContext* context = mUniverse ? mUniverse->Context() : nullptr;
        if (context && context->mTextureHandler && context->mTextureHandler->Scene() == mScene)
            context->mTextureHandler->SetScene(nullptr);
        // Compared before the delete below, because mMovie is read from the scene.
        if (gMovie == mScene->mMovie)
            gMovie = nullptr;
        if (context && context->mMovie == mScene->mMovie)
            context->mMovie = nullptr;
        delete mScene;
    }
}

// Makes this scene the one the engine's globals refer to. The universe is activated only once it
// has started; the current scene is set in either case, provided there is one.
void KvrScene::ActivateScene()
{
    if (mUniverse && mUniverse->Started())
        mUniverse->Activate();
    if (mScene)
        QEScene::msCurrentScene = mScene;
}

long KvrScene::Activate()
{
    ActivateScene();
    return 0;
}

long KvrScene::Deactivate()
{
    // Gives up the current place only if this scene holds it, so a late call cannot displace
    // another scene. The universe stays active.
    if (mScene && QEScene::msCurrentScene == mScene)
        QEScene::msCurrentScene = nullptr;
    return 0;
}

// Replaces whatever the wrapper holds by an empty engine scene that it owns. An owned predecessor
// is deleted, a borrowed one merely forgotten. False means the allocation failed, and the wrapper
// is then left without a scene.
bool KvrScene::NewEngineScene()
{
    DestroyHierarchy();
    // A second open replaces the scene of the first.
    if (mScene && mOwnsScene) {
        if (QEScene::msCurrentScene == mScene)
            QEScene::msCurrentScene = nullptr;
        if (gTextureHandler && gTextureHandler->Scene() == mScene)
            gTextureHandler->SetScene(nullptr);
        if (gMovie == mScene->mMovie)
            gMovie = nullptr;
        delete mScene;
    }
    // Reset before the allocation, so that a failure cannot leave a pointer to the scene just
    // deleted.
    mScene = nullptr;
    ReleaseCurrentTexture();
    QEScene* scene = new (std::nothrow) QEScene(nullptr, nullptr);
    if (!scene)
        return false;
    mScene = scene;
    mOwnsScene = 1;
    QEScene::msCurrentScene = scene;
    gMovie = scene->mMovie;
    // The snapshot gets the new movie too, so that loading it later does not bring back the old
    // one.
    if (mUniverse && mUniverse->Context())
        mUniverse->Context()->mMovie = scene->mMovie;
    if (gTextureHandler)
        gTextureHandler->SetScene(scene);
    return true;
}

// ---- opening -----------------------------------------------------------------------------------------

long KvrScene::OpenDefaultScene()
{
    CLocaleScope locale;
    if (!mUniverse)
        return -1;
    ActivateScene();
    if (!NewEngineScene())
        return -2;
    // A nonzero result goes to the caller unchanged and skips the inventory; -1 and -2 above stand
    // for no universe and no engine scene.
    const int result = mScene->SetupDefaultFigure(41, nullptr);
    return result == 0 ? DoInventory() : result;
}

long KvrScene::OpenFile(const BPath& path, FILE*, bool resetEnvironment)
{
    CLocaleScope locale;
    SearchProcScope search(KvrSceneBFileSearchProc);
    // The list is emptied before the collector starts to fill it, so it describes this open alone.
    mMissingGeometry.clear();
    QEMissingGeometryCollector missing(&mMissingGeometry);
    if (mUniverse && mUniverse->InstancedBy() == 9)
        gAdjustGammaForVue = 1;
    if (!mUniverse)
        return -1;
    ActivateScene();
    if (!NewEngineScene())
        return -2;
    if (resetEnvironment) {
        // The basic environment without its lights: the file brings its own.
        mScene->SetupBasic3DEnviron(nullptr);
        // Asks for light 1 each time because the next light moves up when one is deleted.
        // DeleteProp is given no actor, so the light is selected first, both globally and in the
        // scene.
        while (QEActor3D* light = mScene->GetLight(1)) {
            gSelectedActor = light;
            mScene->SelectActor(light, false);
            if (mScene->DeleteProp(0, false) == 0)
                break;  // a light the scene does not hold as its own would never go
        }
    }

    // Copied into a string because the temporary path object is gone at the end of this statement.
    const std::string full = BKorvuPath(path).GetFullPath().c_str();
    const BKorvuPath fullPath(full.c_str());
    BString folder;
    fullPath.GetFolderFullPath(&folder);
    if (!folder.IsEmpty()) {
        // Lets files that lie beside the scene be found by the engine's file search.
        BFileSearch::AddSearchPath(BPath(folder.c_str()), kFileTypeAll, true, false);
        CopyCut(gSceneFolder, sizeof gSceneFolder, folder.c_str());
    } else {
        // Without a folder the one from an earlier scene must not linger.
        gSceneFolder[0] = '\0';
    }
    if (!full.empty())
        CopyCut(gCurrentScenePath, sizeof gCurrentScenePath, full.c_str());

    BKorvuPath morphs(fullPath);
    morphs.ForceExtension(BString("wvd"), true);
    // The reader is set up before the scene is read and its morphs are loaded only afterwards,
    // when the figures they belong to exist. For "a.wsz" it looks at "a.wvd".
    QEMorphReaderManager::Inst().CreateCustomReader(morphs.GetFullPath().c_str());

    // On failure the code goes back unchanged and morphs, textures and inventory are skipped; the
    // new engine scene stays with the wrapper until the next open or its destruction.
    const int result = mScene->SetupDefaultFigure(0, &fullPath);
    if (result != 0)
        return result;
    QEMorphReaderManager::Inst().LoadAllCustomMorphs();
    if (gTextureHandler)
        gTextureHandler->ResolvePendingTextures(true, nullptr);
    // Has to follow the resolving of textures, since it goes by each map's resolve state.
    CollectMissingImages();
    return DoInventory();
}

void KvrScene::CollectMissingImages()
{
    // Emptied before the early return, so without scene or handler the list is empty and not
    // outdated.
    mMissingImages.clear();
    QETextureHandler* handler = gTextureHandler;
    if (!mScene || !handler)
        return;
    const auto note = [this](QEMapInfo* map) {
        if (!map || map->mResolveState != QEMapInfo::kMissing || map->mPathText.IsEmpty())
            return;
        const std::string name = map->mPathText.c_str();
        // Keeps the order of first sight and lists a file once, however many materials share it.
        if (std::find(mMissingImages.begin(), mMissingImages.end(), name) == mMissingImages.end())
            mMissingImages.push_back(name);
    };
    // Index 1 is the handler's no-map entry.
    const auto visit = [&](MEMaterial* first) {
        for (MEMaterial* m = first; m; m = m->mNext) {
            for (const int32_t index : {m->mTextureMap, m->mReflectionMap, m->mTransparencyMap})
                note(index > 1 ? handler->GetTextureByIndex(index) : nullptr);
            // Bump maps have their own look-up in the handler; the other three kinds share one.
            note(m->mBumpMap > 1 ? handler->GetBumpByIndex(m->mBumpMap) : nullptr);
        }
    };
    // The engine's lists count from 1, and an entry may be null.
    for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i) {
        if (QEActor3D* actor = mScene->mActorList.NthItem(i))
            visit(actor->mMaterials);
    }
    for (int32_t f = 1; f <= mScene->mFigureList.Count(); ++f) {
        if (QEFigure* figure = mScene->mFigureList.NthItem(f))
            visit(figure->mMaterials);
    }
}

long KvrScene::ReadFigureFile(const char* path)
{
    if (!mScene)
        return -1;
    // No recount follows here, so the figure shows up in the counts after the next DoInventory.
    return mScene->ReadFigureLibraryFile(path, false, 0, 1);
}

bool KvrScene::KvrSceneBFileSearchProc(BFileSearch::eFileSearchMessage message, const BString& name,
                                       BString& found, const char*, uint32_t)
{
    // Other messages are declined. The found path is written only when the host's callback answers
    // 0, and is otherwise left untouched.
    if (message != BFileSearch::kFileSearchMsgLocate)
        return false;
    BKorvuPath located;
    if (CallLocateMissingFileProc(name.c_str(), located) != 0)
        return false;
    found = located.GetFullPath();
    return true;
}

long KvrScene::CallLocateMissingFileProc(const char* name, BKorvuPath& found)
{
    return mLocateMissingFileProc ? mLocateMissingFileProc(name, found) : -1;
}

// ---- inventory ---------------------------------------------------------------------------------------

void KvrScene::CountActor(QEActor3D* actor, bool inFigure)
{
    if (!actor)
        return;
    // Lights and cameras are counted before the export test, so they count even where they have no
    // geometry to hand over.
    const QESceneObject::ID id = actor->GetType();
    if (id == QESceneObject::kLightID) {
        ++mLightCount;
        return;
    }
    if (id == QESceneObject::kCameraID) {
        ++mCameraCount;
        return;
    }
    if (!KvrExportableActor(actor))
        return;
    // Hair is tested before the general prop test so that it gets a count of its own. A prop
    // counts as free only outside every figure: one in the scene's list with mFigure set is
    // counted as a part.
    if (id == QESceneObject::kHairPropID)
        ++mHairCount;
    else if (QESceneObject::IsIdOfKind(id, QESceneObject::kPropKind) && !inFigure && !actor->mFigure)
        ++mFreePropCount;
    else
        ++mPartCount;
    mPolygonCount += actor->mGeom ? actor->mGeom->numbElems : 0;
}

long KvrScene::DoInventory()
{
    // All counts start at zero here, so a wrapper without a scene reports zeros, and repeated
    // calls do not add up.
    mFigureCount = mPartCount = mFreePropCount = mHairCount = 0;
    mCameraCount = mLightCount = mTextureMapCount = mBumpMapCount = mPolygonCount = 0;
    ReleaseCurrentTexture();
    ActivateScene();
    if (!mScene)
        return 0;
    for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i)
        CountActor(mScene->mActorList.NthItem(i), false);
    for (int32_t f = 1; f <= mScene->mFigureList.Count(); ++f) {
        QEFigure* figure = mScene->mFigureList.NthItem(f);
        if (!figure)
            continue;
        ++mFigureCount;
        for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
            CountActor(figure->mActorList.NthItem(i), true);
    }
    if (gTextureHandler) {
        // Five image maps give 3 textures and 4 bump maps, two give 0 and 1, and one or none gives
        // 0 for both. The tests keep the results from going negative.
        const long maps = gTextureHandler->NumImageMaps();
        mTextureMapCount = maps > 1 ? maps - 2 : 0;
        mBumpMapCount = maps >= 1 ? maps - 1 : 0;
    }
    return 0;
}

// ---- frames and switches -----------------------------------------------------------------------------

long KvrScene::FramesPerSecond()
{
    ActivateScene();
    return mScene && mScene->mMovie ? mScene->mMovie->GetFramesPerSecond() : 0;
}

long KvrScene::NumFrames()
{
    ActivateScene();
    return mScene && mScene->mMovie ? mScene->mMovie->GetNumbFrames() : 0;
}

long KvrScene::SetFrame(float frame)
{
    ActivateScene();
    if (!mScene || !mScene->mMovie)
        return 0;
    // Moves the timeline only; the new frame reaches the actors in the block below.
    mScene->mMovie->SetCurrentFrame(frame, kFrameUnchanged, kFrameNoInterpolation, kFrameUpdateMaterials);
    if (mScene->mCurrentCamera && mScene->mRootActor) {
        // Channels are applied before the scene is computed, so the geometry is built from the new
        // frame's values. Without a camera or root actor neither step runs, and the call still
        // answers 0.
        mScene->ApplyParmsFromRoot();
        mScene->ComputeScene(false);
    }
    return 0;
}

float KvrScene::CurrentFrame()
{
    ActivateScene();
    return mScene && mScene->mMovie ? mScene->mMovie->GetCurrentFrame() : 0.0f;
}

long KvrScene::SetBoxMode(bool on)
{
    ActivateScene();
    // An engine global and not a property of the scene: it holds for other scenes sharing these
    // globals and also decides box geometry in EnumerateGeometries.
    gBoxesAlways = on ? 1 : 0;
    return 0;
}

bool KvrScene::BoxMode()
{
    ActivateScene();
    return gBoxesAlways == 1;
}

long KvrScene::ReapplyParmsAsNecessary()
{
    ActivateScene();
    if (!mScene)
        return -1;
    // Catches up on the actors that SetParmDirty and KvrParm::SetDirty marked, so a host can
    // change many channels and pay for one pass.
    mScene->ApplyParmsMarkedActors();
    return 0;
}

long KvrScene::EnumerateGeometries(KvrGeometryEnumerator* enumerator, long flags, long polygonSize)
{
    ActivateScene();
    // The host's enumerator learns the flags even if there turns out to be no scene.
    if (enumerator)
        enumerator->mOptions = static_cast<uint32_t>(flags);
    if (!mScene)
        return -1;
    // Boxes stand in for full geometry in box display, or while tracking with fast tracking on;
    // tracking alone does not cause it.
    const bool boxes = gBoxesAlways != 0 || (gTrackingOn != 0 && gFastTracking != 0);
    // With no flag set the host's enumerator is lent to the scene directly, with no exporter in
    // between.
    if (flags == 0) {
        mScene->mExportEnumerator = enumerator;
        const long result = mScene->ComputeScene(boxes);
        mScene->DrawDList(0);
        // Taken back after the draw, so that later ordinary drawing does not call the host.
        mScene->mExportEnumerator = nullptr;
        return result;
    }
    auto* exporter =
        new (std::nothrow) QEGeometryExportEnumerator(this, mScene, enumerator, flags, polygonSize);
    if (!exporter)
        return -1;
    // The exporter takes the host's place in the scene and passes on to it what the flags ask for.
    mScene->mExportEnumerator = exporter;
    const long result = mScene->ComputeScene(boxes);
    mScene->DrawDList(0);
    mScene->mExportEnumerator = nullptr;
    // A unified mesh is complete only when all actors have been drawn, so it is handed over after
    // DrawDList and before the exporter is deleted.
    exporter->DoUniMesh();
    exporter->UpdateUnimeshVertsOffsets();
    delete exporter;
    return result;
}

void KvrScene::SetQuaternionInterpolation(bool on)
{
    // Compares as yes or no, so a repeated request costs nothing and does not interpolate again.
    if ((gQuaternionOn != 0) == on)
        return;
    // The global changes even without a scene; figures and actors are switched only where there is
    // one.
    gQuaternionOn = on ? 1 : 0;
    if (!mScene)
        return;
    for (int32_t f = 1; f <= mScene->mFigureList.Count(); ++f) {
        if (QEFigure* figure = mScene->mFigureList.NthItem(f))
            figure->QuaternionEnable(on ? 1 : 0);
    }
    for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i) {
        if (QEActor3D* actor = mScene->mActorList.NthItem(i))
            actor->QuaternionEnable(on ? 1 : 0);
    }
    // Comes last, so in-between frames are computed after all figures and actors have switched.
    if (mScene->mMovie)
        mScene->mMovie->InterpolateEverything();
}

const char* KvrScene::SoundFileName() const
{
    return mScene && mScene->mMovie ? mScene->mMovie->GetSoundFileName() : nullptr;
}

MEScene* KvrScene::MEScenePtr() const
{
    return mScene ? mScene->mMEScene : nullptr;
}

void KvrScene::CreateForceField(const char* internalName, const char* name)
{
    QEConeForceFieldProp* prop = CreateConeForceFieldProp(nullptr, mScene);
    // Without a prop there is nothing to name. A null name argument leaves the prop with the name
    // it was created with.
    if (prop == nullptr)
        return;
    if (internalName != nullptr)
        prop->SetInternalName(internalName);
    if (name != nullptr)
        prop->SetName(name);
}

long KvrScene::UpdateK4MaterialsFromK5Trees()
{
    ActivateScene();
    if (!mScene)
        return 0;
    for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i) {
        QEActor3D* actor = mScene->mActorList.NthItem(i);
        // A null actor yields a null material, so the loop simply does not run for it.
        for (MEMaterial* material = actor ? actor->mMaterials : nullptr; material;
             material = material->mNext) {
            auto* tree = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
            // Node 0 exists only in a tree that has nodes; materials without a tree or with an
            // empty one keep their textures as they are.
            if (tree && tree->NumNodes() > 0)
                UpdateKorvuTextures(tree->Node(0));
        }
    }
    return 0;
}

// ---- saving ------------------------------------------------------------------------------------------

long KvrScene::SaveSceneFile(const char* path, bool compressed)
{
    // The two halves of a save back to back. If writing fails its code is returned and no file is
    // renamed.
    KvrSceneFiles files;
    const long written = WriteSceneFiles(path, compressed, &files);
    return written != 0 ? written : CommitSceneFiles(&files);
}

// Writes the morph file and the scene under temporary names recorded in files; CommitSceneFiles
// must follow to put them in place. Returns 0 on success, -1 without a scene, and -2 or -3 with
// the cause in files->reason.
long KvrScene::WriteSceneFiles(const char* path, bool compressed, KvrSceneFiles* files)
{
    if (!mScene)
        return -1;
    // This field is the caller's request inside a record otherwise used for results, so it has to
    // survive the reset.
    const bool fullImagePaths = files->fullImagePaths;
    *files = KvrSceneFiles{};
    files->fullImagePaths = fullImagePaths;
    SceneFilePaths(path, compressed, &files->scene, &files->morphs);
    // A name whose links cannot be followed is never written.
    if (files->scene.empty() || files->morphs.empty()) {
        files->reason = std::strerror(ELOOP);
        return -2;
    }
    // A standalone save of this scene killed between its two renames is finished first.
    RV_ReplacingSet::Recover(files->scene, nullptr);
    // The engine's writers follow the process-wide switch while this scene is saved; other files
    // written afterwards must not be compressed because of it.
    struct CompressScope {
        // Remembers the switch when the object is made, so the object must exist before the switch
        // is set below. Its destructor restores the value on every return.
        bool saved = BFile::CompressOutputFiles();
        ~CompressScope() { BFile::SetCompressOutputFiles(saved); }
    } compressScope;
    BFile::SetCompressOutputFiles(compressed);
    struct FullPathScope {
        bool saved = QEMapInfo::smForceFullPaths;
        ~FullPathScope() { QEMapInfo::smForceFullPaths = saved; }
    } fullPathScope;
    QEMapInfo::smForceFullPaths = fullImagePaths;
    // The caches are copied to go with the scene's final name, not the temporary one.
    QECopyDynamicsCacheFiles(mScene, files->scene.c_str());
    QECopyShadowMapCacheFiles(mScene, gCurrentScenePath, files->scene.c_str());
    // The morph writer first: it numbers the figures' morph records, which the scene text names.
    if (QEMorphWriter::msForceAllMorphsText) {
        // No morph file is written in this mode. Its temporary name stays empty as well, which
        // makes CommitSceneFiles pass over it.
        files->morphs.clear();
    } else {
        QEMorphWriter writer;
        writer.KeepTemporary(&files->morphsTemporary);
        // Cleared so that a failure reports its own cause and not an older one; EIO stands in when
        // the writer sets none.
        errno = 0;
        if (writer.SaveFile(mScene, files->morphs.c_str()) < 0) {
            files->reason = std::strerror(errno != 0 ? errno : EIO);
            return errno == ENOSPC || errno == EFBIG || errno == EIO ? -3 : -2;
        }
    }
    QEScene* scene = mScene;
    const int written = QEWriteBesideFile(
        files->scene.c_str(), compressed, [scene](BFile* file) { return scene->DoSaveV2(file, 0); },
        &files->sceneTemporary, &files->error);
    if (written != 1) {
        files->reason = files->error.Reason();
        // The finished morph file goes as well, since it is of no use without the scene it was
        // numbered for. A negative result becomes -2, any other failure -3.
        DropSceneFiles(files);
        return written < 0 ? -2 : -3;
    }
    return 0;
}

long KvrScene::CommitSceneFiles(KvrSceneFiles* files)
{
    // The morph file and the scene take their names together, or both keep the older ones.
    RV_ReplacingSet set;
    for (auto [temporary, name] : {std::pair{&files->morphsTemporary, &files->morphs},
                                   std::pair{&files->sceneTemporary, &files->scene}}) {
        // An empty temporary means that nothing was written for this name, so the file there is
        // left alone.
        if (!temporary->empty())
            set.Add(*temporary, *name);
        // From here on the set deals with the file; clearing the name keeps a later DropSceneFiles
        // from removing it.
        temporary->clear();
    }
    if (!set.Commit()) {
        files->reason = std::strerror(errno != 0 ? errno : EIO);
        // Names the file that stopped the commit after the system's reason.
        if (!set.FailedCause().empty())
            files->reason += " at " + set.FailedCause();
        return -3;
    }
    return 0;
}

void KvrScene::RemoveStaleSaveTemporaries(const char* path, bool compressed)
{
    std::string scene, morphs;
    // Uses the same derivation as the save, links included, so it looks beside the files that a
    // save really replaces.
    SceneFilePaths(path, compressed, &scene, &morphs);
    RV_RemoveStaleTemporaries(scene);
    RV_RemoveStaleTemporaries(morphs);
}

void KvrScene::DropSceneFiles(KvrSceneFiles* files)
{
    for (std::string* temporary : {&files->morphsTemporary, &files->sceneTemporary}) {
        if (!temporary->empty())
            std::remove(temporary->c_str());
        // Cleared once removed, so a second call does nothing.
        temporary->clear();
    }
}

// ---- look-ups ----------------------------------------------------------------------------------------

QEActor3D* KvrScene::FindActorByInternalName(char* figureName, char* actorName)
{
    ActivateScene();
    if (!mScene || !actorName)
        return nullptr;
    // A null or empty figure name searches the whole scene. A named figure that does not exist
    // gives null and does not fall back to that search.
    if (figureName && *figureName) {
        QEFigure* figure = mScene->GetFigureByInternalName(figureName);
        return figure ? figure->FindBodyPartByInternalName(actorName) : nullptr;
    }
    return mScene->GetActorByInternalName(actorName);
}

// Like FindActorByInternalName, but tells failures apart: -1 missing argument, -2 no scene, -3 no
// such actor in the scene, -4 no such figure, -5 no such part in the figure. The wrapper is bound
// only on success and otherwise keeps its earlier actor.
long KvrScene::GetActorByInternalName(char* figureName, char* actorName, KvrActor* out)
{
    ActivateScene();
    if (!actorName || !out)
        return -1;
    if (!mScene)
        return -2;
    QEActor3D* actor = nullptr;
    if (figureName && *figureName) {
        QEFigure* figure = mScene->GetFigureByInternalName(figureName);
        if (!figure)
            return -4;
        actor = figure->FindBodyPartByInternalName(actorName);
        if (!actor)
            return -5;
    } else {
        actor = mScene->GetActorByInternalName(actorName);
        if (!actor)
            return -3;
    }
    out->Bind(actor);
    return 0;
}

long KvrScene::GetParmByInternalName(KvrActor* actor, char* name, KvrParm* out)
{
    ActivateScene();
    if (!actor || !name || !out)
        return -1;
    if (!mScene)
        return -2;
    if (!actor->Actor())
        return -3;
    QEParm* channel = actor->Actor()->FindParmByInternalName(name);
    if (!channel) {
        // An unknown channel unbinds the wrapper, so it answers defaults instead of values from
        // its earlier channel; the failures above leave it as it was.
        out->Bind(nullptr);
        return -4;
    }
    out->Bind(channel);
    return 0;
}

long KvrScene::SetParmDirty(long channel)
{
    // Needed before the marking below, which works on the engine's current scene and not on
    // mScene.
    ActivateScene();
    // The number is a channel's address, so it must come from a channel that still exists; 0 is
    // refused.
    QEParm* parm = reinterpret_cast<QEParm*>(channel);
    if (!parm)
        return -1;
    if (!mScene)
        return -2;
    KvrMarkChannelOwnerDirty(parm->GetActor());
    return 0;
}
