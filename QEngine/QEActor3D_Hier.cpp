// An actor's channel groups: the tree of group and channel nodes built from the channels' default
// groups, the tree of the groups holding morph targets, the node look-ups, and whether one actor
// descends from another. Nodes are matched to channels by internal name.
#include "QEngine/QEActor3D.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEParm.h"
#include "QEngine/QETargetParm.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

namespace {

// Keeps two trees per actor whose nodes hold a name and a kind. CleanParmHierarchy fills
// mParmHierarchy: it skips hidden channels and those already there, and puts the rest under a node
// for their default group. BuildMorphParmHierarchy depends on that tree, building it if absent,
// and copies branches of it into separate nodes, so later changes to the first tree do not show in
// the second by themselves. The root made here has no info, so look-ups that test the kind pass
// over it.
const char kQEActor3DHierSrc[] = "QEngine/QEActor3D_Hier";

QEParmHierNodeInfo* Info(const BSimpleTreeNode* node)
{
    return node != nullptr ? dynamic_cast<QEParmHierNodeInfo*>(node->GetData()) : nullptr;
}

BSimpleTreeNode* NewNode(BSimpleTreeNode* parent, const char* name, int kind)
{
    BSimpleTreeNode* node = new (std::nothrow) BSimpleTreeNode(parent);
    if (node == nullptr)
        return nullptr;
    node->SetName(name);
    QEParmHierNodeInfo* info = new (std::nothrow) QEParmHierNodeInfo();
    // If this allocation fails the node stays, named but without a kind: ParmFindNode can still
    // match it, the look-ups that test the kind cannot.
    if (info != nullptr)
        info->mKind = kind;
    node->SetData(info, true);
    return node;
}

// Pre-order: the node, then its children in order.
template <class Test>
BSimpleTreeNode* Find(BSimpleTreeNode* node, Test test)
{
    if (node == nullptr)
        return nullptr;
    if (test(node))
        return node;
    for (int32_t i = 0; i < node->ChildCount(); ++i) {
        if (BSimpleTreeNode* found = Find(node->Child(i), test))
            return found;
    }
    return nullptr;
}

void DestroyTree(BSimpleTreeNode*& root)
{
    if (root != nullptr) {
        root->Reparent(nullptr);
        delete root;
    }
    root = nullptr;
}

}  // namespace

QEParmHierNodeInfo::~QEParmHierNodeInfo() = default;

BSimpleTreeNode* ParmFindNode(BSimpleTreeNode* node, QEParm* channel)
{
    if (node == nullptr)
        return nullptr;
    if (channel == nullptr) {
        PB_CallAssert_(kQEActor3DHierSrc, __LINE__);
        return nullptr;
    }
    // Compares names alone, so a group can match too; FindHierNodeForParm is the search that
    // accepts channel nodes only.
    return Find(node, [channel](BSimpleTreeNode* n) {
        return std::strcmp(n->GetName(), channel->GetInternalName()) == 0;
    });
}

void CopySubTree(BSimpleTreeNode* src, BSimpleTreeNode* dstParent)
{
    // A node without info ends the copy there, children included. A channel is copied as a leaf, a
    // group with its children in their order.
    const QEParmHierNodeInfo* info = Info(src);
    if (info == nullptr)
        return;
    BSimpleTreeNode* copy = NewNode(dstParent, src->GetName(), info->mKind);
    if (copy == nullptr || info->mKind == QEParmHierNodeInfo::kChannel)
        return;
    for (int32_t i = 0; i < src->ChildCount(); ++i)
        CopySubTree(src->Child(i), copy);
}

BSimpleTreeNode* QEActor3D::FindHierNodeFromGroupName(const BString& name, BSimpleTreeNode* start) const
{
    return Find(start != nullptr ? start : mParmHierarchy, [&name](BSimpleTreeNode* n) {
        const QEParmHierNodeInfo* info = Info(n);
        return info != nullptr && info->mKind == QEParmHierNodeInfo::kGroup &&
               std::strcmp(n->GetName(), name.c_str()) == 0;
    });
}

BSimpleTreeNode* QEActor3D::FindHierNodeForParm(QEParm* parm, BSimpleTreeNode* start) const
{
    if (parm == nullptr)
        return nullptr;
    return Find(start != nullptr ? start : mParmHierarchy, [parm](BSimpleTreeNode* n) {
        const QEParmHierNodeInfo* info = Info(n);
        return info != nullptr && info->mKind == QEParmHierNodeInfo::kChannel &&
               std::strcmp(n->GetName(), parm->GetInternalName()) == 0;
    });
}

void QEActor3D::BuildBasicParmHierarchy()
{
    // With no channels the existing tree is left as it is, since this return comes before the old
    // tree is destroyed.
    if (mParmList == nullptr || mParmList->Count() == 0)
        return;
    DestroyTree(mParmHierarchy);
    mParmHierarchy = new (std::nothrow) BSimpleTreeNode(nullptr);
    CleanParmHierarchy();
    // Set after the fill: while it is false, CleanParmHierarchy leaves channels in the order they
    // are visited.
    mParmHierarchyBuilt = true;
}

void QEActor3D::CleanParmHierarchy()
{
    if (mParmHierarchy == nullptr || mParmList == nullptr)
        return;
    QEForEachChannel(this, [this](QEParm* parm) {
        // Adds what is missing and removes nothing. If A and C have group X and B has Y, a first
        // build gives X with A, C and Y with B. A later D of group X makes that D, A, C.
        if (parm->IsHidden() || FindHierNodeForParm(parm, nullptr) != nullptr)
            return;
        const BString group = parm->DefaultGroupName();
        BSimpleTreeNode* groupNode = FindHierNodeFromGroupName(group, nullptr);
        if (groupNode == nullptr)
            groupNode = NewNode(mParmHierarchy, group.c_str(), QEParmHierNodeInfo::kGroup);
        if (groupNode == nullptr)
            return;
        BSimpleTreeNode* node = NewNode(groupNode, parm->GetInternalName(), QEParmHierNodeInfo::kChannel);
        // Once the tree is built, a new channel goes first in its group.
        if (node != nullptr && mParmHierarchyBuilt && groupNode->Child(0) != node)
            node->Reorder(groupNode->Child(0), true);
    });
}

void QEActor3D::BuildMorphParmHierarchy()
{
    // Destroyed before the checks, so an actor without channels ends with no morph tree instead of
    // an old one.
    DestroyTree(mMorphParmHierarchy);
    if (mParmList == nullptr || mParmList->Count() == 0)
        return;
    if (mParmHierarchy == nullptr)
        BuildBasicParmHierarchy();
    if (mParmHierarchy == nullptr)
        return;
    mMorphParmHierarchy = NewNode(nullptr, "MorphRoot", QEParmHierNodeInfo::kGroup);
    if (mMorphParmHierarchy == nullptr)
        return;
    std::vector<BSimpleTreeNode*> tops;
    QEForEachChannel(this, [&](QEParm* parm) {
        if (parm->GetType() != QETargetParm::kID || parm->IsHidden())
            return;
        BSimpleTreeNode* node = ParmFindNode(mParmHierarchy, parm);
        if (node == nullptr || node == mParmHierarchy)
            return;
        // Climbs to the node directly below the root. For a target at root, Body, Face, Smile this
        // stops at Body, and the whole Body branch is copied later, its other channels included.
        while (node->GetParent() != nullptr && node->GetParent() != mParmHierarchy)
            node = node->GetParent();
        if (std::find(tops.begin(), tops.end(), node) == tops.end())
            tops.push_back(node);
    });
    for (BSimpleTreeNode* top : tops)
        CopySubTree(top, mMorphParmHierarchy);
}

void QEActor3D::RemoveHierNodeForParm(QEParm* parm)
{
    BSimpleTreeNode* node = FindHierNodeForParm(parm, nullptr);
    if (node == nullptr)
        return;
    // The group stays even if this was its last channel, and the morph tree is not touched.
    node->Reparent(nullptr);
    delete node;
}

void QEActor3D::FreeParmHierarchies()
{
    DestroyTree(mParmHierarchy);
    DestroyTree(mMorphParmHierarchy);
}

void QEActor3D::ReplaceParmHierarchy(BSimpleTreeNode* root)
{
    // Takes over root, which DestroyTree later deletes. It must not be the current tree, since
    // that is freed first.
    DestroyTree(mParmHierarchy);
    mParmHierarchy = root;
}

bool CheckAncestry(const QEActor3D* actor, const QEActor3D* ancestor)
{
    if (actor == nullptr || ancestor == nullptr)
        return false;
    // The walk starts at actor itself, so an actor counts as its own ancestor.
    for (const QEActor3D* a = actor; a != nullptr; a = a->mParent) {
        if (a == ancestor)
            return true;
    }
    return false;
}

void CreateChildrenList(QEActor3D* actor, BDynamicArray<QEActor3D*>& list)
{
    if (actor == nullptr)
        return;
    // Marking on push keeps an actor from entering twice and ends the walk even if the child lists
    // form a loop; actor itself is marked so that it stays out.
    std::unordered_set<const QEActor3D*> seen = {actor};
    // Children are pushed in reverse so that the first child comes off the stack first.
    std::vector<QEActor3D*> stack;
    auto pushChildren = [&stack, &seen](const QEActor3D* parent) {
        const BDynamicArray<QESceneObject*>* children = parent->mChildList;
        for (int32_t i = children != nullptr ? children->Count() : 0; i >= 1; --i) {
            QEActor3D* child = dynamic_cast<QEActor3D*>(children->NthItem(i));
            if (child != nullptr && seen.insert(child).second)
                stack.push_back(child);
        }
    };
    pushChildren(actor);
    while (!stack.empty()) {
        QEActor3D* next = stack.back();
        stack.pop_back();
        // Appended to what the list already holds. For children A and B, where A has A1 and A2,
        // the order is A, A1, A2, B.
        list.Append(next);
        pushChildren(next);
    }
}
