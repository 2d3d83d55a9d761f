// The folder tree of the shared content: one node per folder under its Runtime folder, each with
// the depth it was met at.
#pragma once

#include "Base/BDir.h"
#include "Base/BSimpleTreeNode.h"
#include "Base/BString.h"

struct QELibraryDirData : public BSimpleTreeNodeInfo {
    explicit QELibraryDirData(int depth) : mDepth(depth) {}
    int mDepth;
};

// Builds the tree as a walk by reference meets the folders.
class QELibraryDirTreeTraverser : public BDirRefTraverser {
public:
    explicit QELibraryDirTreeTraverser(BSimpleTreeNode* root);
    ~QELibraryDirTreeTraverser() override;
    int OnRef(const BFSRef& ref, const BString& name, int entryFlags) override;
    void OnPush() override;
    void OnPop() override;

    BSimpleTreeNode* mCurParent;  // borrows
    BSimpleTreeNode* mLastNode;   // borrows
};

// Visits a node and all its descendants, depth first, in order; the number visited.
int RecurseSimpleTree(BSimpleTreeNode* node);
// The tree of the folders under `folder` (a root node without a name), owned by the caller.
BSimpleTreeNode* QELibraryBuildDirTree(const BString& folder);
// Builds the tree of the content root's Runtime folder, visits it and discards it.
void QELibraryCreateDirTree();
