/*
 * Checks BSimpleTreeNode: names, ancestry, moving nodes with Reorder and Reparent, and ownership
 * of children and payloads. Named builds children that attach themselves to their parent on
 * construction, and Names joins the child names into a string so that an order can be compared at
 * a glance. Roots are locals, while children live on the heap and go with their root.
 */
#include "Base/BSimpleTreeNode.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Counts live instances through a shared counter, which shows when a node destroys its data. The
// destructor overrides a virtual one, so deleting through a base pointer counts too.
struct Payload : BSimpleTreeNodeInfo {
    explicit Payload(int* alive) : alive_(alive) { ++*alive_; }
    ~Payload() override { --*alive_; }
    int* alive_;
};

std::string Names(const BSimpleTreeNode& parent)
{
    std::string s;
    for (int32_t i = 0; i < parent.ChildCount(); ++i)
        s += parent.Child(i)->GetName();
    return s;
}

BSimpleTreeNode* Named(BSimpleTreeNode* parent, const char* name)
{
    BSimpleTreeNode* n = new BSimpleTreeNode(parent);
    n->SetName(name);
    return n;
}

TEST(BSimpleTreeNode, NameIsCutAt255)
{
    BSimpleTreeNode n(nullptr);
    EXPECT_STREQ(n.GetName(), "");
    n.SetName(std::string(300, 'n').c_str());
    EXPECT_EQ(std::string(n.GetName()), std::string(255, 'n'));
}

TEST(BSimpleTreeNode, ChildrenAndAncestry)
{
    BSimpleTreeNode root(nullptr);
    BSimpleTreeNode* a = Named(&root, "a");
    BSimpleTreeNode* b = Named(&root, "b");
    BSimpleTreeNode* leaf = Named(b, "l");
    EXPECT_EQ(root.Child(1), b);
    EXPECT_EQ(b->GetParent(), &root);
    EXPECT_TRUE(leaf->DescendsFrom(&root));
    EXPECT_TRUE(leaf->DescendsFrom(leaf));
    EXPECT_FALSE(leaf->DescendsFrom(a));
    EXPECT_FALSE(leaf->DescendsFrom(nullptr));
}

TEST(BSimpleTreeNode, Reorder)
{
    // mover and sibling index the children x, y, z in their starting order. For "x after y",
    // taking x out leaves y, z, and putting it behind y gives yxz. Moving a node next to itself
    // changes nothing.
    struct Case {
        const char* name;
        int mover;
        int sibling;
        bool before;
        const char* order;
    } cases[] = {
        {"z before x", 2, 0, true, "zxy"},
        {"x after z", 0, 2, false, "yzx"},
        {"x after y", 0, 1, false, "yxz"},
        {"y before y", 1, 1, true, "xyz"},
    };
    for (const Case& c : cases) {
        BSimpleTreeNode root(nullptr);
        BSimpleTreeNode* n[3] = {Named(&root, "x"), Named(&root, "y"), Named(&root, "z")};
        n[c.mover]->Reorder(n[c.sibling], c.before);
        EXPECT_EQ(Names(root), c.order) << c.name;
        EXPECT_EQ(n[c.mover]->GetParent(), &root) << c.name;
    }
}

TEST(BSimpleTreeNode, ReorderAcrossParentsAndAgainstRoots)
{
    BSimpleTreeNode r1(nullptr), r2(nullptr);
    BSimpleTreeNode* a = Named(&r1, "a");
    BSimpleTreeNode* b = Named(&r2, "b");
    Named(&r2, "c");
    a->Reorder(b, false);
    EXPECT_EQ(Names(r1), "");
    EXPECT_EQ(Names(r2), "bac");
    EXPECT_EQ(a->GetParent(), &r2);
    a->Reorder(&r1, true);  // relative to a root: nothing
    EXPECT_EQ(a->GetParent(), &r2);
    EXPECT_EQ(Names(r2), "bac");
}

TEST(BSimpleTreeNode, ReparentDetaches)
{
    BSimpleTreeNode root(nullptr), other(nullptr);
    BSimpleTreeNode* a = Named(&root, "a");
    Named(&root, "b");
    a->Reparent(&other);
    EXPECT_EQ(Names(root), "b");
    EXPECT_EQ(Names(other), "a");
    a->Reparent(nullptr);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(Names(other), "");
    // With no parent left, nothing else will destroy the node.
    delete a;
}

TEST(BSimpleTreeNode, CyclesAreRefused)
{
    BSimpleTreeNode root(nullptr);
    BSimpleTreeNode* a = Named(&root, "a");
    BSimpleTreeNode* b = Named(a, "b");
    BSimpleTreeNode* c = Named(b, "c");
    // c lies below a, so this would close a loop; the call leaves the tree as it was.
    a->Reparent(c);
    EXPECT_EQ(a->GetParent(), &root);
    a->Reorder(c, true);
    EXPECT_EQ(a->GetParent(), &root);
    EXPECT_EQ(Names(*b), "c");
}

TEST(BSimpleTreeNode, DestroyingARootDestroysSubtreeAndPayloads)
{
    int alive = 0;
    {
        BSimpleTreeNode root(nullptr);
        root.SetData(new Payload(&alive), true);
        BSimpleTreeNode* a = Named(&root, "a");
        a->SetData(new Payload(&alive), true);
        Named(a, "deep")->SetData(new Payload(&alive), true);
        EXPECT_EQ(alive, 3);
        // The new payload is built before the old one goes, so the count passes through 4 and
        // returns to 3.
        a->SetData(new Payload(&alive), true);  // the old payload is destroyed
        EXPECT_EQ(alive, 3);
        BSimpleTreeNodeInfo* dropped = a->GetData();
        // The flag decides about the payload being replaced: false leaves it alive, although it
        // was set with true, and the caller must delete it.
        a->SetData(nullptr, false);  // only dropped
        EXPECT_EQ(alive, 3);
        delete dropped;
    }
    EXPECT_EQ(alive, 0);
}

}  // namespace
