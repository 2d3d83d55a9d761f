#include "QEngine/QEQuenfelInterface.h"

#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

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
