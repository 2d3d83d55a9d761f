// BSimpleTreeNode: a generic tree node with a short name, an optional payload, a parent and an
// ordered list of children (channel-group hierarchies, library folder trees). A node owns its
// children and, once attached, its payload; the parent is borrowed.
#pragma once

#include "Base/BArray.h"

// Polymorphic base of node payloads; a node destroys its payload through this destructor.
class BSimpleTreeNodeInfo {
public:
    virtual ~BSimpleTreeNodeInfo();
};

class BSimpleTreeNode {
public:
    // Appends the new node to a non-null parent's children.
    explicit BSimpleTreeNode(BSimpleTreeNode* parent);
    BSimpleTreeNode(const BSimpleTreeNode&) = delete;
    BSimpleTreeNode& operator=(const BSimpleTreeNode&) = delete;
    // Destroys the children in order and the payload. It leaves the parent's list alone: a node
    // with a parent is detached (Reparent(nullptr)) before it is destroyed on its own.
    ~BSimpleTreeNode();

    // Copies at most 255 characters.
    void SetName(const char* name);
    // Attaches info (may be null); the old payload is destroyed when deleteOld, else dropped.
    void SetData(BSimpleTreeNodeInfo* info, bool deleteOld);
    // True when node is this node or one of its ancestors; false for null.
    bool DescendsFrom(const BSimpleTreeNode* node) const;
    void Reparent(BSimpleTreeNode* newParent);
    // Moves this node directly before (or after) sibling among sibling's parent's children.
    void Reorder(BSimpleTreeNode* sibling, bool before);

    const char* GetName() const { return mName; }
    BSimpleTreeNodeInfo* GetData() const { return mData; }
    BSimpleTreeNode* GetParent() const { return mParent; }
    int32_t ChildCount() const { return mChildren.Count(); }
    BSimpleTreeNode* Child(int32_t i) const
    {
        return (i >= 0 && i < mChildren.Count()) ? mChildren[i] : nullptr;
    }
    const BArray<BSimpleTreeNode*>& Children() const { return mChildren; }

private:
    void DetachFromParent();

    char mName[256];                     // terminated, at most 255 characters
    BSimpleTreeNodeInfo* mData;          // owns; null when none
    BSimpleTreeNode* mParent;            // borrows; null for a root
    BArray<BSimpleTreeNode*> mChildren;  // owns the children; room 8, step 4
};
