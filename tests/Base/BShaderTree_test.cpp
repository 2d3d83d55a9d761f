/*
 * Checks the base classes for shader inputs, nodes and trees through minimal subclasses that fill
 * in their virtual methods. The inputs and nodes are tested for their stored texts, the tree for
 * its node list. Channel stands on the other side of the dependency link, so that the destruction
 * of an input can be observed.
 */
#include "Base/BShaderTree.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

class TestInput : public BShaderInput {
public:
    bool GetColor(float* r, float* g, float* b) override
    {
        *r = *g = *b = 0;
        return true;
    }
    bool GetValue(float* v) override
    {
        *v = 0;
        return true;
    }
    int BaseInputType() override { return 0; }
    BShaderNode* BaseInputNode() override { return nullptr; }
    BShaderNode* BaseParentNode() override { return nullptr; }
};

class TestNode : public BShaderNode {
public:
    BShaderInput* BaseInput(int) override { return nullptr; }
    BShaderInput* BaseInputByInternalName(const char*) override { return nullptr; }
    int BaseInputType(int) override { return 0; }
    int NumInputs() override { return 0; }
};

// Makes the inherited node list reachable for the tests. BaseNode answers null for an index
// outside the list.
class TestTree : public BShaderTree {
public:
    BShaderNode* BaseNode(int i) override { return i >= 0 && i < mNodes.Count() ? mNodes[i] : nullptr; }
    BArray<BShaderNode*>& Nodes() { return mNodes; }
};

// A channel that records the dependents it is told about.
class Channel : public BDependentProvider {
public:
    void DeletingDependent(BDependentProvider* d) override
    {
        dropped = d;
        // The base method must still run, since it takes the dependent off the list whose count is
        // checked later.
        BDependentProvider::DeletingDependent(d);
    }
    BDependentProvider* dropped = nullptr;
};

TEST(BShaderInput, StartsEmptyAndKeepsItsTexts)
{
    TestInput input;
    EXPECT_STREQ(input.GetName(), "");
    EXPECT_STREQ(input.GetInternalName(), "");
    EXPECT_STREQ(input.GetTheString(), "");
    EXPECT_FALSE(input.IsAnimated());
    input.SetName("Diffuse Color");
    input.SetInternalName("Diffuse_Color");
    input.SetTheString("maps/wood.jpg");
    EXPECT_STREQ(input.GetName(), "Diffuse Color");
    EXPECT_STREQ(input.GetInternalName(), "Diffuse_Color");
    EXPECT_STREQ(input.GetTheString(), "maps/wood.jpg");
    input.SetTheString(nullptr);
    EXPECT_STREQ(input.GetTheString(), "");
}

TEST(BShaderInput, DestructionTellsItsChannel)
{
    Channel channel;
    TestInput* input = new TestInput;
    channel.AddDependent(input);
    // Converting to the base type comes first, because the base part of an object may lie at
    // another address than the object itself. The integer is taken before the delete, while the
    // pointer is still valid.
    const BDependentProvider* expected = input;  // compared as an address only, after deletion
    const uintptr_t address = reinterpret_cast<uintptr_t>(expected);
    delete input;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(channel.dropped), address);
    // The list itself outlives its last entry; it is empty, not null.
    ASSERT_NE(channel.Dependents(), nullptr);
    EXPECT_EQ(channel.Dependents()->Count(), 0);
}

TEST(BShaderNode, ComponentNameKeeps31Characters)
{
    TestNode node;
    EXPECT_STREQ(node.GetComponentName(), "");
    std::string forty(40, 'x');
    // The y is the 31st character, the last one kept, so a cut one character too early would show.
    forty[30] = 'y';
    node.SetComponentName(forty.c_str());
    EXPECT_EQ(std::string(node.GetComponentName()), forty.substr(0, 31));
    node.SetComponentName("Blinn");
    EXPECT_STREQ(node.GetComponentName(), "Blinn");
    EXPECT_STREQ(node.GetInternalName(), "");
    EXPECT_STREQ(node.GetExternalName(), "");
}

TEST(BShaderTree, StartsWithAnEmptyNodeList)
{
    TestTree tree;
    EXPECT_EQ(tree.Nodes().Count(), 0);
    EXPECT_EQ(tree.BaseNode(0), nullptr);
    // Declared after the tree, the node is destroyed before it; the list holds its address, not a
    // copy.
    TestNode node;
    tree.Nodes().Append(&node);
    EXPECT_EQ(tree.BaseNode(0), &node);
}

}  // namespace

namespace {

TEST(BShaderTree, NodeListStartsWithRoomForEight)
{
    TestTree tree;
    EXPECT_EQ(tree.Nodes().Capacity(), 8);
    EXPECT_EQ(tree.Nodes().GrowBy(), 4);
}

}  // namespace
