// An actor's channel groups: the default tree in order of first use, hidden channels left out,
// new channels first once built, the morph tree, removing nodes and actor ancestry.
#include "QEngine/QEActor3D.h"

#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A channel with the group name it is given.
class GroupedParm : public QEParm {
public:
    GroupedParm(QEScene* scene, const char* group, QESceneObject::ID id)
        : QEParm(id, scene, nullptr), mGroup(group)
    {}
    BString DefaultGroupName() override { return BString(mGroup); }
    const char* mGroup;
};

QEParm* Add(LayerScene& s, const char* name, const char* group, QESceneObject::ID id = 0x80001)
{
    QEParm* p = new GroupedParm(&s.scene, group, id);
    p->IParm(name, 1, 1, s.actor, 0);
    s.actor->AddParm(p, true);
    return p;
}

std::vector<std::string> Names(const BSimpleTreeNode* node)
{
    std::vector<std::string> names;
    for (int32_t i = 0; node != nullptr && i < node->ChildCount(); ++i)
        names.push_back(node->Child(i)->GetName());
    return names;
}

TEST(QEActor3DHier, TheDefaultTree)
{
    LayerScene s;
    s.actor->BuildBasicParmHierarchy();  // no channels: no tree
    EXPECT_EQ(s.actor->mParmHierarchy, nullptr);
    Add(s, "smile", "Morphs", 0x8001d);
    Add(s, "xrot", "Transform");
    Add(s, "frown", "Morphs", 0x8001d);
    QEParm* hidden = Add(s, "secret", "Transform");
    hidden->SetHidden(1);
    Add(s, "yrot", "Transform");
    s.actor->BuildBasicParmHierarchy();
    BSimpleTreeNode* root = s.actor->mParmHierarchy;
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "");
    EXPECT_EQ(Names(root), (std::vector<std::string>{"Morphs", "Transform"}));
    EXPECT_EQ(Names(root->Child(0)), (std::vector<std::string>{"smile", "frown"}));
    EXPECT_EQ(Names(root->Child(1)), (std::vector<std::string>{"xrot", "yrot"}));  // no hidden one

    // Once built: a new channel goes first in its group, a new group at the end.
    Add(s, "wink", "Morphs", 0x8001d);
    Add(s, "bulge", "Other");
    s.actor->CleanParmHierarchy();
    EXPECT_EQ(Names(root->Child(0)), (std::vector<std::string>{"wink", "smile", "frown"}));
    EXPECT_EQ(Names(root), (std::vector<std::string>{"Morphs", "Transform", "Other"}));
    EXPECT_EQ(s.actor->FindHierNodeForParm(hidden, nullptr), nullptr);

    s.actor->BuildMorphParmHierarchy();
    ASSERT_NE(s.actor->mMorphParmHierarchy, nullptr);
    EXPECT_STREQ(s.actor->mMorphParmHierarchy->GetName(), "MorphRoot");
    EXPECT_EQ(Names(s.actor->mMorphParmHierarchy), (std::vector<std::string>{"Morphs"}));
    EXPECT_EQ(Names(s.actor->mMorphParmHierarchy->Child(0)),
              (std::vector<std::string>{"wink", "smile", "frown"}));

    QEParm* xrot = s.actor->FindParmByInternalName("xrot");
    s.actor->DeleteParm(xrot);  // takes its node with it
    EXPECT_EQ(Names(root->Child(1)), (std::vector<std::string>{"yrot"}));
    s.actor->RemoveHierNodeForParm(hidden);  // no node: nothing
    EXPECT_EQ(root->ChildCount(), 3);
}

TEST(QEActor3DHier, Ancestry)
{
    LayerScene s;
    QEActor3D* grand = s.NewActor("grand");
    QEActor3D* parent = s.NewActor("parent");
    QEActor3D* child = s.NewActor("child");
    parent->mParent = grand;
    child->mParent = parent;
    EXPECT_TRUE(CheckAncestry(child, child));
    EXPECT_TRUE(CheckAncestry(child, grand));
    EXPECT_FALSE(CheckAncestry(parent, child));
    EXPECT_FALSE(CheckAncestry(nullptr, grand));
    child->mParent = parent->mParent = nullptr;
}

}  // namespace
