#include "Plugin/KorvuSdk/KvrShaderTree.h"

#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEQuenfelShaderNode.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"

namespace {

// The first value channel's current value, else the stored number.
float InputNumber(const QEQuenfelInput* input)
{
    QEQuenfelShaderNodeParm* channel = input->mChannels[0].parm;
    return channel ? channel->GetValue() : input->mValues[0];
}

}  // namespace

COLOR4 KvrInputColor(const QEQuenfelInput* input)
{
    const QEQuenfelInput::Channel* channels = input->mChannels;
    if (channels[0].parm && channels[1].parm && channels[2].parm)
        return {channels[0].parm->GetValue(), channels[1].parm->GetValue(), channels[2].parm->GetValue(),
                1.0f};
    return {input->mValues[0], input->mValues[1], input->mValues[2], 1.0f};
}

KvrShaderTree::KvrShaderTree(MEMaterial* material)
    : mTree(material ? static_cast<QEQuenfelShaderTree*>(material->mShaderTree) : nullptr)
{}

int KvrShaderTree::NumNodes() const
{
    return mTree ? mTree->NumNodes() : -1;
}

KvrShaderTreeNode::KvrShaderTreeNode(KvrShaderTree* tree, int index) : mNode(nullptr)
{
    QEQuenfelShaderTree* engine = tree ? tree->Tree() : nullptr;
    if (engine && index >= 0 && index < engine->NumNodes())
        mNode = engine->Node(index);
}

KvrShaderTreeNode::KvrShaderTreeNode(KvrShaderTree* tree, const BString& internalName) : mNode(nullptr)
{
    QEQuenfelShaderTree* engine = tree ? tree->Tree() : nullptr;
    if (!engine)
        return;
    const int index = engine->NodeIndexFromInternalName(internalName.c_str());
    if (index >= 0 && index < engine->NumNodes())
        mNode = engine->Node(index);
}

int KvrShaderTreeNode::NumAttributes() const
{
    return mNode ? mNode->NumInputs() : -1;
}

const char* KvrShaderTreeNode::ComponentName() const
{
    return mNode ? mNode->GetComponentName() : nullptr;
}

const char* KvrShaderTreeNode::InternalName() const
{
    return mNode ? mNode->GetInternalName() : nullptr;
}

const char* KvrShaderTreeNode::ExternalName() const
{
    return mNode ? mNode->GetExternalName() : nullptr;
}

int KvrShaderTreeNode::UiLocX() const
{
    return mNode ? mNode->LocX() : -1;
}

int KvrShaderTreeNode::UiLocY() const
{
    return mNode ? mNode->LocY() : -1;
}

KvrShaderTreeNodeAttribute::KvrShaderTreeNodeAttribute(KvrShaderTreeNode* node, int index) : mInput(nullptr)
{
    QEQuenfelShaderNode* engine = node ? node->Node() : nullptr;
    if (engine && index >= 0 && index < engine->NumInputs())
        mInput = engine->Input(index);
}

KvrShaderTreeNodeAttribute::KvrShaderTreeNodeAttribute(KvrShaderTreeNode* node, const BString& internalName)
    : mInput(nullptr)
{
    QEQuenfelShaderNode* engine = node ? node->Node() : nullptr;
    if (engine)
        mInput = engine->InputByInternalName(internalName.c_str());
}

const char* KvrShaderTreeNodeAttribute::InternalName() const
{
    return mInput ? mInput->GetInternalName() : nullptr;
}

const char* KvrShaderTreeNodeAttribute::ExternalName() const
{
    return mInput ? mInput->GetName() : nullptr;
}

int KvrShaderTreeNodeAttribute::Type() const
{
    return mInput ? mInput->mType : -1;
}

bool KvrShaderTreeNodeAttribute::IsConnected() const
{
    return mInput && mInput->mLinkedNode;
}

const char* KvrShaderTreeNodeAttribute::ConnectedNodeInternalName() const
{
    return IsConnected() ? mInput->mLinkedNode->GetInternalName() : nullptr;
}

long KvrShaderTreeNodeAttribute::GetValue(float& out) const
{
    if (!mInput)
        return -1;
    if (mInput->mType != 0)
        return -2;
    out = InputNumber(mInput);
    return 0;
}

long KvrShaderTreeNodeAttribute::GetValue(COLOR4& out) const
{
    if (!mInput)
        return -1;
    if (mInput->mType != 1 && mInput->mType != 2)
        return -2;
    out = KvrInputColor(mInput);
    return 0;
}

long KvrShaderTreeNodeAttribute::GetValue(BString& out) const
{
    if (!mInput)
        return -1;
    if (mInput->mType != 3)
        return -2;
    out = mInput->mText;
    return 0;
}

long KvrShaderTreeNodeAttribute::GetValue(long& out) const
{
    if (!mInput)
        return -1;
    if (mInput->mType < 4 || mInput->mType > 6)
        return -2;
    out = static_cast<long>(InputNumber(mInput));
    return 0;
}
