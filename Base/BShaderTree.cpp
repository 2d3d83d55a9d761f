/*
 * Supplies the storage shared by shader graph classes: texts and a flag for inputs, a bounded
 * component name for nodes, and the node list of a tree. Derived classes fill in the graph itself.
 */
#include "Base/BShaderTree.h"

#include <cstring>

BShaderInput::BShaderInput() : mReserved(0), mAnimated(false) {}

BShaderInput::~BShaderInput() = default;

void BShaderInput::SetName(const char* text)
{
    mName = text ? text : "";
}

const char* BShaderInput::GetName() const
{
    return mName.c_str();
}

void BShaderInput::SetInternalName(const char* text)
{
    mInternalName = text ? text : "";
}

const char* BShaderInput::GetInternalName() const
{
    return mInternalName.c_str();
}

void BShaderInput::SetTheString(const char* text)
{
    mTheString = text ? text : "";
}

const char* BShaderInput::GetTheString() const
{
    return mTheString.c_str();
}

bool BShaderInput::IsAnimated() const
{
    return mAnimated;
}

BShaderNode::BShaderNode()
{
    mComponentName[0] = '\0';
}

BShaderNode::~BShaderNode() = default;

void BShaderNode::SetComponentName(const char* name)
{
    if (!name)
        name = "";
    // strnlen stops at 31, so a longer name is cut and the terminator still fits in
    // mComponentName.
    size_t n = strnlen(name, kComponentNameSize - 1);
    std::memcpy(mComponentName, name, n);
    mComponentName[n] = '\0';
}

BShaderTree::BShaderTree() : mNodes(8, 4) {}

BShaderTree::~BShaderTree() = default;
