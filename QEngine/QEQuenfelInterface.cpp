#include "QEngine/QEQuenfelInterface.h"

#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"

#include <initializer_list>
#include <string>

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

QEQuenfelInterface::QEQuenfelInterface(QEScene* scene) : mScene(scene) {}

QEQuenfelInterface::~QEQuenfelInterface()
{
    if (mScene != nullptr && mScene->mQuenfelInterface == this)
        mScene->mQuenfelInterface = nullptr;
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

namespace {
// The texture handler's index of the image file of the image node linked to the root's input
// (entered when the handler does not know it yet), or 0 when none is linked or no handler exists.
int32_t LinkedImageMap(QEQuenfelShaderNode* root, const char* inputName, bool bump)
{
    QEQuenfelInput* input = root->InputByInternalName(inputName);
    QEQuenfelShaderNode* linked = input != nullptr ? input->mLinkedNode : nullptr;
    QEQuenfelInput* source = linked != nullptr ? linked->ImageSourceInput() : nullptr;
    if (source == nullptr || source->mText.IsEmpty() || gTextureHandler == nullptr)
        return 0;
    return gTextureHandler->AddTextureMap(source->mText.c_str(), nullptr, bump);
}

void TakeLinkedMap(QEQuenfelShaderNode* root, std::initializer_list<const char*> inputs, int32_t& slot,
                   bool bump = false)
{
    for (const char* name : inputs) {
        if (const int32_t index = LinkedImageMap(root, name, bump)) {
            slot = index;
            return;
        }
    }
}
}  // namespace

void UpdateKorvuTextures(QEQuenfelShaderNode* root)
{
    if (root == nullptr)
        return;
    root->UpdateKorvuMaterial();
    MEMaterial* material = root->mTree != nullptr ? root->mTree->mMaterial : nullptr;
    if (material == nullptr)
        return;
    if (dynamic_cast<QEQuenfelShaderNode_KorvuSurface*>(root) != nullptr) {
        TakeLinkedMap(root, {"Diffuse_Color"}, material->mTextureMap);
        TakeLinkedMap(root, {"Reflection_Color"}, material->mReflectionMap);
        TakeLinkedMap(root, {"Transparency_Min", "Transparency_Max"}, material->mTransparencyMap);
        TakeLinkedMap(root, {"Bump"}, material->mBumpMap, true);
    } else if (dynamic_cast<QEQuenfelShaderNode_Background*>(root) != nullptr) {
        TakeLinkedMap(root, {"Color"}, material->mTextureMap);
        TakeLinkedMap(root, {"Bump"}, material->mBumpMap, true);
    }
}
