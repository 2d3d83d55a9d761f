#include "QEngine/QEQuenfelInterface.h"

#include "Base/BDir.h"
#include "Base/BKorvuPath.h"
#include "Base/BLibraryModule.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEPluginShaderNode.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QEUniverse.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiShaders.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
const char* const kSrc = "QEngine/QEQuenfelInterface.cpp";

// Makes, binds and adds to actor the channel of one component of input.
QEQuenfelShaderNodeParm* MakeChannel(QEActor3D* actor, QEQuenfelInput* input, int component,
                                     const std::string& name)
{
    auto* parm = static_cast<QEQuenfelShaderNodeParm*>(
        QEScene::CreateObject(QEQuenfelShaderNodeParm::kTypeID, nullptr, nullptr));
    if (parm == nullptr) {
        PB_CallAssert_(kSrc, __LINE__);
        return nullptr;
    }
    QEQuenfelShaderNode* node = input->mParentNode;
    parm->IParm(name.c_str(), 0, 0, actor, 0);
    float min, max, scale;
    if (input->mType == kSMPColor || input->mType == kSMPVector) {
        min = input->mChannels[component].min;
        max = input->mChannels[component].max;
        scale = input->mChannels[component].trackingScale;
    } else {
        min = input->mValues[1];
        max = input->mValues[2];
        scale = input->mType == kSMPInteger ? 1.0f : 0.01f;
    }
    parm->SetMinValue(min);
    parm->SetMaxValue(max);
    parm->SetTrackingScale(scale);
    parm->SetInitTrackingScale(scale);
    const float value = input->mValues[component];
    parm->SetInitValue(value);
    parm->SetValueAllKeys(value);
    parm->SetDependents(input, &node->mModifiedBits, &node->mTree->mModifiedBits, &input->mValues[component]);
    input->mChannels[component].parm = parm;
    actor->AddParm(parm);
    return parm;
}
}  // namespace

QEQuenfelNodeCreationTable QEQuenfelInterface::msNodeCreationTable;
BArray<BLibraryModule*> QEQuenfelInterface::msLibModules;

QEQuenfelInterface::QEQuenfelInterface(QEScene* scene) : mScene(scene)
{
    if (AddOneQuenfelOptions() != nullptr)
        mOptionsIndex = 0;
}

QEQuenfelInterface::~QEQuenfelInterface()
{
    if (sQuenfelInterface == this)
        sQuenfelInterface = nullptr;
    EndMinimalScene();
    if (mScene != nullptr && mScene->mQuenfelInterface == this)
        mScene->mQuenfelInterface = nullptr;
    for (int32_t i = 0; i < mOptionsList.Count(); ++i)
        delete mOptionsList[i];
}

void QEQuenfelInterface::SetInputAnimStatus(bool animated, QEQuenfelInput* input)
{
    if (input == nullptr)
        return;
    const int count = (input->mType == kSMPColor || input->mType == kSMPVector) ? 3 : 1;
    if (!animated) {
        input->SetAnimated(false);
        for (QEQuenfelInput::Channel& c : input->mChannels)
            if (c.parm != nullptr)
                c.parm->SetHidden(1);
        return;
    }
    if (!input->CanBeAnimated())
        return;
    input->SetAnimated(true);
    bool complete = true;
    for (int i = 0; i < count; ++i)
        complete = complete && input->mChannels[i].parm != nullptr;
    if (complete) {
        for (int i = 0; i < count; ++i)
            input->mChannels[i].parm->SetHidden(0);
        return;
    }
    QEQuenfelShaderNode* node = input->mParentNode;
    QEQuenfelShaderTree* tree = node != nullptr ? node->mTree : nullptr;
    QEActor3D* actor = tree != nullptr ? tree->mOwningActor : nullptr;
    if (actor == nullptr) {
        PB_CallAssert_(kSrc, __LINE__);
        return;
    }
    std::string base = tree->mMaterial != nullptr ? tree->mMaterial->mInternalName.c_str() : "";
    base += "_";
    base += node->InternalName();
    base += "_" + std::to_string(node->InputIndex(input));
    static const char* const kSuffix[] = {"_R", "_G", "_B"};
    for (int i = 0; i < count; ++i)
        if (input->mChannels[i].parm == nullptr)
            MakeChannel(actor, input, i, count == 3 ? base + kSuffix[i] : base);
}

// ==== render settings sets ======================================================================

QEQuenfelInterface* QEQuenfelInterface::CreateForScene(QEScene* scene)
{
    auto* bridge = new QEQuenfelInterface(scene);
    if (scene != nullptr)
        scene->mQuenfelInterface = bridge;
    QEQuenfelOptions::InitAutoDataPresets();
    QEQuenfelOptions production;
    production.bucketSize = 64;
    production.hairShadingRate = 8.0f;
    production.minShadingRate = 0.5f;
    production.pixelSamples = 3;
    production.filterSize = 1;
    production.filterType = 0;
    production.smoothPolys = true;
    production.doShadows = true;
    production.maxRayDepth = 4;
    production.minDisplacementBounds = 0;
    production.useSumAreaTables = false;
    production.backfaceCull = false;
    QEQuenfelOptions draft(production);
    draft.minShadingRate = 2.0f;
    draft.maxTextureRes = 1024;
    draft.pixelSamples = 1;
    draft.smoothPolys = false;
    draft.doShadows = false;
    bridge->SetDefaultProductionOptions(&production);
    bridge->SetDefaultDraftOptions(&draft);
    return bridge;
}

QEQuenfelOptions* QEQuenfelInterface::QuenfelOptionsPtr()
{
    return QuenfelOptionsPtrByIndex(mOptionsIndex);
}

QEQuenfelOptions* QEQuenfelInterface::QuenfelOptionsPtrByIndex(long index)
{
    if (index >= 0 && index < mOptionsList.Count() && mOptionsList[static_cast<int32_t>(index)] != nullptr)
        return mOptionsList[static_cast<int32_t>(index)];
    return &mFallbackOptions;
}

void QEQuenfelInterface::SetOptionsIndex(long index)
{
    if (index < mOptionsList.Count())
        mOptionsIndex = index;
}

QEQuenfelOptions* QEQuenfelInterface::FindQuenfelOptionsByName(const char* name, long* index)
{
    if (index != nullptr)
        *index = -1;
    if (name == nullptr)
        return nullptr;
    for (int32_t i = 0; i < mOptionsList.Count(); ++i) {
        QEQuenfelOptions* options = mOptionsList[i];
        if (options != nullptr && std::strcmp(options->name, name) == 0) {
            if (index != nullptr)
                *index = i;
            return options;
        }
    }
    return nullptr;
}

QEQuenfelOptions* QEQuenfelInterface::AddOneQuenfelOptions()
{
    auto* options = new QEQuenfelOptions();
    if (!mOptionsList.Append(options)) {
        delete options;
        return nullptr;
    }
    return options;
}

void QEQuenfelInterface::RemoveOneQuenfelOptions(long index)
{
    if (index < 0 || index >= mOptionsList.Count())
        return;
    delete mOptionsList[static_cast<int32_t>(index)];
    mOptionsList.RemoveAt(static_cast<int32_t>(index));  // shrinks below half its capacity
}

QEQuenfelOptions* QEQuenfelInterface::SetDefaultDraftOptions(QEQuenfelOptions* options)
{
    if (options != nullptr)
        mDefaultDraftOptions = *options;
    return &mDefaultDraftOptions;
}

QEQuenfelOptions* QEQuenfelInterface::SetDefaultProductionOptions(QEQuenfelOptions* options)
{
    if (options != nullptr)
        mDefaultProductionOptions = *options;
    return &mDefaultProductionOptions;
}

QEQuenfelOptions* QEQuenfelInterface::SetMinimalSceneOptions(QEQuenfelOptions* options)
{
    if (options != nullptr)
        mFallbackOptions = *options;
    return &mFallbackOptions;
}

void QEQuenfelInterface::RevertToDefaultDraftOptions()
{
    if (mOptionsIndex >= 0 && mOptionsIndex < mOptionsList.Count() &&
        mOptionsList[static_cast<int32_t>(mOptionsIndex)] != nullptr)
        *mOptionsList[static_cast<int32_t>(mOptionsIndex)] = mDefaultDraftOptions;
}

void QEQuenfelInterface::RevertToDefaultProductionOptions()
{
    if (mOptionsIndex >= 0 && mOptionsIndex < mOptionsList.Count() &&
        mOptionsList[static_cast<int32_t>(mOptionsIndex)] != nullptr)
        *mOptionsList[static_cast<int32_t>(mOptionsIndex)] = mDefaultProductionOptions;
}

int QEQuenfelInterface::LoadPresetFile(QEQuenfelOptions* options, const char* path)
{
    if (options == nullptr || mScene == nullptr)
        return -1;
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0)
        return -2;
    const long remembered = mOptionsIndex;
    mLoadingPreset = true;
    if (AddOneQuenfelOptions() == nullptr) {
        mLoadingPreset = false;
        return 0;
    }
    const long added = mOptionsList.Count() - 1;
    mOptionsIndex = added;
    // The reader's result is not examined: whatever it read is taken.
    mScene->ReadScript(path, 0, nullptr, 0, 0, 0);
    *options = *QuenfelOptionsPtr();
    RemoveOneQuenfelOptions(added);
    if (remembered < mOptionsList.Count())
        mOptionsIndex = remembered;
    mLoadingPreset = false;
    return 0;
}

BString QEQuenfelInterface::MakeRenderPresetsSearchPath()
{
    BPath folder = KorvuUserPrefsPath();
    if (folder.GetFullPath().IsEmpty())
        return BString();
    folder.AppendPath("RenderPresets", BPath::kPosixPath, false);
    return folder.GetFullPath();
}

void QEQuenfelInterface::MakeRenderPresetsSearchPath(char* buffer)
{
    if (buffer == nullptr)
        return;
    const BString path = MakeRenderPresetsSearchPath();
    std::strncpy(buffer, path.c_str(), 1023);
    buffer[1023] = '\0';
}

// ---- the node preview's minimal scene ----

float KorvuQuenfelGetCurrentMovieFPSProc()
{
    const QEScene* scene = QEScene::msCurrentScene;
    return scene != nullptr && scene->mMovie != nullptr ? float(scene->mMovie->GetFramesPerSecond()) : 0.0f;
}

bool QEQuenfelInterface::InitMinimalScene(long width, long height, QEScene*, bool)
{
    sQuenfelInterface = this;
    EndMinimalScene();
    QR_World* world = nullptr;
    QR_RiBegin(&world, nullptr);
    if (world == nullptr)
        return false;
    mRenderWorld = world;
    mOwnsRenderWorld = true;
    QR_RiDeclare(world, "shadowfile", "uniform string");
    QR_RiDeclare(world, "Tip_Color", "color");
    QR_RiDeclare(world, "Root_Color", "color");
    QR_RiDeclare(world, "Specular_Color", "color");
    QR_RiDeclare(world, "falloffstart", "uniform float");
    QR_RiDeclare(world, "falloffend", "uniform float");
    QR_RiFormat(world, int(width), int(height), 1);
    QR_RiFrameAspectRatio(world, height > 0 ? float(width) / float(height) : 1.0f);
    // Movie textures follow the scene's timeline rate.
    world->host.movieFPS = &KorvuQuenfelGetCurrentMovieFPSProc;
    return true;
}

bool QEQuenfelInterface::BeginMinimalScene(long width, long height, QEScene* scene, bool, bool flatSwatch)
{
    QR_World* world = mRenderWorld;
    if (world == nullptr)
        return false;
    QR_RiFrameBegin(
        world,
        1 + (scene != nullptr && scene->mMovie != nullptr ? int(scene->mMovie->GetCurrentFrame()) : 0));
    const QEQuenfelOptions* options = QuenfelOptionsPtr();
    QR_RiPixelSamples(world, 1, 1);
    QR_RiShadingRate(world, 1);
    QR_RiShadingInterpolation(world, "smooth");
    QR_RiPixelFilter(world, 0, 1, 1);
    QR_RiExposure(world, 1,
                  options != nullptr && options->useGamma && options->gamma > 0 ? options->gamma : 1.0f);
    QR_RiFormat(world, int(width), int(height), 1);
    float fov = 45;
    QR_RiProjection(world, "perspective", "fov", &fov, nullptr);
    // The camera looks down the z axis at the swatch and sphere from the preview's eye distance.
    QR_RiTranslate(world, 0, 0, 250);
    if (!flatSwatch) {
        // No light export exists for a scene's own lights yet, so every preview is lit by the
        // default spot light.
        float cone = 1.2217f, blur = 1, beam = 3, colour[3] = {1, 1, 1}, intensity = 1;
        float from[3] = {150, 150, 150};
        const float unit = 1.0f / std::sqrt(3.0f);
        float to[3] = {150 - unit, 150 - unit, 150 - unit};
        QR_RiLightSource(world, "uberlight", "coneangle", &cone, "penumbrablur", &blur, "beamdistribution",
                         &beam, "lightcolor", colour, "intensity", &intensity, "from", from, "to", to,
                         nullptr);
    }
    QR_RiWorldBegin(world);
    QR_RiOrientation(world, "rh");
    // The preview evaluates nodes itself and hands them the raster's own coordinates.
    world->privateGlobals.imageScale[0] = world->privateGlobals.imageScale[1] = 1;
    mMinimalFrameOpen = true;
    return true;
}

void QEQuenfelInterface::EndMinimalScene()
{
    if (mOwnsRenderWorld && mRenderWorld != nullptr) {
        if (mMinimalFrameOpen) {
            QR_RiWorldEnd(mRenderWorld);
            QR_RiFrameEnd(mRenderWorld);
        }
        QR_RiEnd(mRenderWorld);
    }
    mMinimalFrameOpen = false;
    if (mOwnsRenderWorld)
        mRenderWorld = nullptr;
    mOwnsRenderWorld = false;
}

bool QEQuenfelInterface::InitWorld()
{
    ClearWorld();
    QR_World* world = nullptr;
    QR_RiBegin(&world, nullptr);
    mRenderWorld = world;
    mOwnsRenderWorld = world != nullptr;
    return world != nullptr;
}

void QEQuenfelInterface::ClearWorld()
{
    if (gTextureHandler != nullptr)
        gTextureHandler->ClearQuenfelIndexes();
    EndMinimalScene();  // ends the world when it is the bridge's own; its textures are the maps'
    mRenderWorld = nullptr;
}

bool QEQuenfelInterface::UpdateMaterial(void* material, bool loadFlag, QEActor3D* actor)
{
    auto* mtl = static_cast<MEMaterial*>(material);
    if (loadFlag && gTextureHandler != nullptr)
        markUsedMaterialTextures(mtl, gTextureHandler, actor);
    if (mRenderWorld == nullptr || mtl == nullptr || mtl->mShaderTree == nullptr)
        return false;
    const QEQuenfelOptions* options = QuenfelOptionsPtr();
    const float exponent =
        options != nullptr && options->useGamma && options->gamma > 0 ? options->gamma : 1.0f;
    return static_cast<QEQuenfelShaderTree*>(mtl->mShaderTree)->MakeQR_shaderTree(mRenderWorld, exponent) !=
           nullptr;
}

// ---- shader plug-in modules ----

int QEQuenfelInterface::LoadShaderPlugins(const char* folder)
{
    BString where;
    BPath given(folder != nullptr ? folder : "", BPath::kPosixPath);
    if (folder != nullptr && *folder != '\0' && given.DirExists()) {
        where = given.GetFullPath();
    } else {
        BKorvuPath standard("Runtime\\Plugins\\ShaderNodes", BPath::kWinPath);
        where = standard.GetFullPath();
    }
    // Listed by name, so that the load order does not depend on the file system's.
    std::vector<std::string> names;
    {
        BDir dir(where);
        BString name;
        for (bool more = dir.GetFirst(&name, "*.korvushader", BDir::kDirFiles | BDir::kDirFolders); more;
             more = dir.GetNext(&name))
            names.emplace_back(name.c_str());
    }
    std::sort(names.begin(), names.end());
    const int32_t first = msLibModules.Count();
    for (const std::string& name : names) {
        const std::string path = std::string(where.c_str()) + "/" + name;
        auto* module = new BLibraryModule(path.c_str());
        module->SetStringTable(gXMLStringRes);
        msLibModules.Append(module);
    }
    for (int32_t i = first; i < msLibModules.Count(); ++i) {
        BLibraryModule* module = msLibModules[i];
        int code = module->LoadLib();
        if (code == 0) {
            module->SetStringTable(gXMLStringRes);
            code = module->InitLib();
        }
        if (code == 0 && module->InfoNumber1() <= 0)
            code = 1;
        if (code == 0 && module->InfoNumber2() < 0)
            code = 2;
        if (code != 0) {
            delete module;
            msLibModules.RemoveAt(i);
            return code;
        }
        for (long k = 0; k < module->PluginCount(); ++k) {
            auto* descriptor = dynamic_cast<QEPluginShaderNode*>(module->Plugin(k));
            if (descriptor != nullptr && descriptor->mNumber3 == 4 && descriptor->mNumber1 > 0)
                msNodeCreationTable.AddItem(new QEQuenfelNodeCreationTableItem(descriptor));
        }
    }
    return 0;
}

void QEQuenfelInterface::UnloadShaderPlugins()
{
    for (int32_t i = msLibModules.Count() - 1; i >= 0; --i) {
        BLibraryModule* module = msLibModules[i];
        // The registry's entries of the module's kinds go first: their descriptors die with it.
        for (long k = 0; k < module->PluginCount(); ++k) {
            BPlugin* plugin = module->Plugin(k);
            for (int32_t e = msNodeCreationTable.Count() - 1; e >= 0; --e) {
                QEQuenfelNodeCreationTableItem* item = msNodeCreationTable[e];
                if (item != nullptr && static_cast<BPlugin*>(item->mDescriptor) == plugin) {
                    msNodeCreationTable.RemoveItem(e);
                    delete item;
                }
            }
        }
        delete module;
    }
    while (msLibModules.Count() > 0)
        msLibModules.RemoveAt(msLibModules.Count() - 1);
}
