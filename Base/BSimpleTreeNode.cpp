#include "Base/BSimpleTreeNode.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstring>

BSimpleTreeNodeInfo::~BSimpleTreeNodeInfo() = default;

BSimpleTreeNode::BSimpleTreeNode(BSimpleTreeNode* parent) : mData(nullptr), mParent(parent), mChildren(8, 4)
{
    mName[0] = '\0';
    if (parent)
        parent->mChildren.Append(this);
}

BSimpleTreeNode::~BSimpleTreeNode()
{
    for (int32_t i = 0; i < mChildren.Count(); ++i) {
        BSimpleTreeNode* child = mChildren[i];
        mChildren[i] = nullptr;
        delete child;
    }
    delete mData;
}

void BSimpleTreeNode::SetName(const char* name)
{
    if (!name)
        name = "";
    size_t n = strnlen(name, sizeof mName - 1);
    std::memcpy(mName, name, n);
    mName[n] = '\0';
}

void BSimpleTreeNode::SetData(BSimpleTreeNodeInfo* info, bool deleteOld)
{
    if (deleteOld && mData != info)
        delete mData;
    mData = info;
}

bool BSimpleTreeNode::DescendsFrom(const BSimpleTreeNode* node) const
{
    if (!node)
        return false;
    for (const BSimpleTreeNode* n = this; n; n = n->mParent) {
        if (n == node)
            return true;
    }
    return false;
}

// Removes this node from its parent's children (closing the gap; the list shrinks to its count
// below half its room).
void BSimpleTreeNode::DetachFromParent()
{
    if (!mParent)
        return;
    BArray<BSimpleTreeNode*>& siblings = mParent->mChildren;
    for (int32_t i = 0; i < siblings.Count(); ++i) {
        if (siblings[i] == this) {
            siblings.RemoveAt(i);
            break;
        }
    }
}

// A new parent inside this node's own subtree would make a cycle: refused (reported).
void BSimpleTreeNode::Reparent(BSimpleTreeNode* newParent)
{
    if (newParent && newParent->DescendsFrom(this)) {
        PB_CallAssert_("Base/BSimpleTreeNode", __LINE__);
        return;
    }
    DetachFromParent();
    mParent = newParent;
    if (newParent && !newParent->mChildren.Append(this))
        mParent = nullptr;
}

namespace {

int32_t IndexOf(const BArray<BSimpleTreeNode*>& list, const BSimpleTreeNode* node)
{
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == node)
            return i;
    }
    return -1;
}

}  // namespace

void BSimpleTreeNode::Reorder(BSimpleTreeNode* sibling, bool before)
{
    if (!sibling || sibling == this || !sibling->mParent)
        return;
    BSimpleTreeNode* parent = sibling->mParent;
    if (IndexOf(parent->mChildren, sibling) < 0)
        return;
    if (parent->DescendsFrom(this)) {
        PB_CallAssert_("Base/BSimpleTreeNode", __LINE__);
        return;
    }
    // Removed first, then the sibling's index is taken: a move among the node's own siblings
    // lands it next to the sibling as asked.
    DetachFromParent();
    int32_t a = IndexOf(parent->mChildren, sibling);
    mParent = parent->mChildren.Insert(before ? a : a + 1, this) ? parent : nullptr;
}
