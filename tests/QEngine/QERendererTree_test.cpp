// The renderer shader tree a material graph builds: record numbering, input and editor records,
// disposal and the records read back into graph inputs.
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace qerenderertree_test {

namespace {

// A one-record kind with a colour, a value and a string input.
class PlainNode : public QEQuenfelShaderNode {
public:
    // The kind becomes the component name, which the tree builder looks up among the world's
    // components. The default kind is missing from the table unless a test adds it.
    explicit PlainNode(const char* kind = "plain")
    {
        SetComponentName(kind);
        SetInternalName("Plain");
        CreateInput("Color", kSMPColor, 0.5f, 0.25f, 1.0f, nullptr);
        CreateInput("Value", kSMPValue, 0.5f, 0.25f, 1.0f, nullptr);
        CreateInput("Text", kSMPString, 0.0f, 0.0f, 0.0f, nullptr)->mText = "file.png";
    }
    QEQuenfelShaderNode* Clone() override
    {
        // The constructor gives the copy fresh inputs with default values. RewireNewNodeForClone,
        // called on the source, then gets the copy to finish.
        auto* copy = new PlainNode(GetComponentName());
        RewireNewNodeForClone(copy);
        return copy;
    }
};

// Red and Green differ so that a test can tell by address which evaluator a record received; the
// colours they return are not looked at.
QR_rgbColor Red(QR_World*, SMP_node*, int)
{
    return {1, 0, 0};
}

QR_rgbColor Green(QR_World*, SMP_node*, int)
{
    return {0, 1, 0};
}

// A world with its own component table; the test adds components by name.
struct World {
    std::unique_ptr<QR_World> world = std::make_unique<QR_World>();
    World() { SMP_loadShaderComponents(world.get()); }
    // The destructor body runs before the members are destroyed, so the component table is freed
    // while the QR_World that holds it still exists.
    ~World() { SMP_freeShaderComponents(world.get()); }
    void Add(const char* name, SMP_evaluatorFunction evaluator)
    {
        auto* component = static_cast<SMP_shaderComponent*>(
            QR_platform_calloc(world.get(), 1, sizeof(SMP_shaderComponent)));
        // The block comes zeroed from calloc and the copy stops one byte short of the array, so
        // the name stays terminated even when it is cut.
        std::strncpy(component->name, name, sizeof component->name - 1);
        component->id = world->componentCount;
        component->evaluator = evaluator;
        // The id was taken from the count before this increment, so a component's id equals its
        // slot in the table. Components are therefore searched and numbered in the order they were
        // added.
        world->componentTable[world->componentCount++] = component;
    }
    QR_World* get() { return world.get(); }
};

// Hands back the node with its own type, so a test can create, add and keep a node in one
// expression. The tests do not delete nodes they have added.
template <class Node>
Node* Add(QEQuenfelShaderTree& graph, Node* node)
{
    graph.AddNode(node);
    return node;
}

TEST(QERendererTree, NumbersRecordsAndLinksToFirstRecords)
{
    World world;
    {
        QEQuenfelShaderTree graph(nullptr);
        PlainNode* nodes[3] = {Add(graph, new PlainNode), Add(graph, new PlainNode),
                               Add(graph, new PlainNode)};
        QR_shaderTree* tree = graph.MakeQR_shaderTree(world.get(), 1.0f);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(graph.mRendererTree, tree);
        EXPECT_EQ(tree->numNodes, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(nodes[i]->mFirstRecordIndex, i);
            EXPECT_EQ(nodes[i]->mRenderWorld, world.get());
            // Each record carries the size and the start of the whole array, not of its own part.
            // That lets code holding a single record follow a nodeIndex to another one.
            EXPECT_EQ(tree->nodes[i].numNodes, 3);
            EXPECT_EQ(tree->nodes[i].nodes, tree->nodes);
            EXPECT_STREQ(tree->nodes[i].componentName, "plain");
            EXPECT_EQ(tree->nodes[i].freeFn, &QR_platform_free);
        }
    }
    QEQuenfelShaderTree graph(nullptr);
    PlainNode* first = Add(graph, new PlainNode);
    auto* korvu = Add(graph, new QEQuenfelShaderNode_KorvuSurface(nullptr));
    PlainNode* last = Add(graph, new PlainNode);
    // The root is linked from a node before it and from a node after it, because the two links
    // resolve to different records.
    first->Input(0)->mLinkedNode = korvu;
    last->Input(0)->mLinkedNode = korvu;
    QR_shaderTree* tree = graph.MakeQR_shaderTree(world.get(), 1.0f);
    ASSERT_NE(tree, nullptr);
    // One record for the first node, two for the root and one for the last: 1 + 2 + 1 = 4. The
    // last node therefore starts at 3, although it is the third node added.
    EXPECT_EQ(tree->numNodes, 4);
    EXPECT_EQ(first->mFirstRecordIndex, 0);
    EXPECT_EQ(last->mFirstRecordIndex, 3);
    // The root's first record is its hidden object record; its own record follows.
    EXPECT_STREQ(tree->nodes[1].componentName, "object");
    EXPECT_STREQ(tree->nodes[2].componentName, "korvu");
    // The first node is written before the root, so its link holds the number the root had at that
    // time, 1.
    EXPECT_EQ(tree->nodes[0].inputs[0].nodeIndex, 1);
    // Once the root has made its records, links to it resolve to its own record.
    EXPECT_EQ(korvu->mFirstRecordIndex, 2);
    EXPECT_EQ(tree->nodes[3].inputs[0].nodeIndex, 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tree->nodes[i].numNodes, 4);
        EXPECT_EQ(tree->nodes[i].nodes, tree->nodes);
    }
}

TEST(QERendererTree, WritesInputsAndEditorRecords)
{
    World world;
    QEQuenfelShaderTree graph(nullptr);
    PlainNode* node = Add(graph, new PlainNode);
    node->mEditorData->name = "A_name_longer_than_thirty_one_characters";
    node->mEditorData->x = 12;
    node->mEditorData->y = 34;
    node->mEditorData->reals[0] = 5;
    node->mEditorData->reals[1] = 6;
    node->mEditorData->handle = 7;
    node->mEditorData->status[2] = 9;
    // Output and component are set on an input without a link, to show that they reach the record
    // even when nodeIndex is -1.
    node->Input(1)->mLinkedOutput = 2;
    node->Input(1)->mComponent = 1;
    // Builds the tree twice from the same graph. Exponent 2.2 turns 0.5 into about 0.218 and 0.25
    // into about 0.047, exponent 1 changes nothing, and a channel of 1 stays 1 under both.
    for (float exponent : {2.2f, 1.0f}) {
        SCOPED_TRACE(exponent);
        QR_shaderTree* tree = graph.MakeQR_shaderTree(world.get(), exponent);
        ASSERT_NE(tree, nullptr);
        // These references point into the current tree. The next MakeQR_shaderTree on the graph
        // frees that tree, so they must not outlive one pass of the loop.
        const SMP_node& record = tree->nodes[0];
        ASSERT_EQ(record.inputSize, 3);
        const SMP_input& colour = record.inputs[0];
        EXPECT_STREQ(colour.inputName, "Color");
        EXPECT_EQ(colour.inputType, kSMPColor);
        EXPECT_FLOAT_EQ(colour.theColor.r, std::pow(0.5f, exponent));
        EXPECT_FLOAT_EQ(colour.theColor.g, std::pow(0.25f, exponent));
        EXPECT_FLOAT_EQ(colour.theColor.b, 1.0f);
        // Unlinked: no record, the output and component as the input holds them (-1 by default).
        EXPECT_EQ(colour.nodeIndex, -1);
        EXPECT_EQ(colour.nodeOutputIndex, -1);
        EXPECT_EQ(colour.nodeOutputComponentIndex, -1);
        const SMP_input& value = record.inputs[1];
        // The exponent applies to colour inputs; a value input keeps its three numbers, hence the
        // exact comparison in both passes.
        EXPECT_EQ(value.theColor.r, 0.5f);
        EXPECT_EQ(value.theColor.g, 0.25f);
        EXPECT_EQ(value.theColor.b, 1.0f);
        EXPECT_EQ(value.nodeOutputIndex, 2);
        EXPECT_EQ(value.nodeOutputComponentIndex, 1);
        EXPECT_STREQ(record.inputs[2].theString, "file.png");
        ASSERT_NE(record.data, nullptr);
        EXPECT_EQ(record.dataSize, int32_t(sizeof(SMP_data)));
        // The name has 40 characters and the record keeps the first 31, up to the c of
        // "characters".
        EXPECT_EQ(std::string(record.data->name),
                  std::string("A_name_longer_than_thirty_one_characters", 31));
        EXPECT_EQ(record.data->locX, 12);
        EXPECT_EQ(record.data->locY, 34);
        EXPECT_EQ(record.data->extra[0], 5);
        EXPECT_EQ(record.data->extra[1], 6);
        EXPECT_EQ(record.data->handle, 7);
        EXPECT_EQ(record.data->status[2], 9);
    }
}

TEST(QERendererTree, TakesEvaluatorsFromTheWorldsComponents)
{
    World world;
    // An unrelated component comes first and "plain" is there twice, so the test shows both that
    // the name is matched and that the first match wins: Red, not the later Green.
    world.Add("other", Green);
    world.Add("plain", Red);
    world.Add("plain", Green);
    QEQuenfelShaderTree graph(nullptr);
    PlainNode* known = Add(graph, new PlainNode("plain"));
    PlainNode* unknown = Add(graph, new PlainNode("unknown"));
    unknown->mShadeFunction = Green;
    QR_shaderTree* tree = graph.MakeQR_shaderTree(world.get(), 1.0f);
    ASSERT_NE(tree, nullptr);
    // The lookup updates the node as well as its record, so the evaluator found stays with the
    // node for later builds.
    EXPECT_EQ(known->mShadeFunction, &Red);
    EXPECT_EQ(tree->nodes[0].evaluator, &Red);
    // A kind the world lacks keeps the evaluator it had.
    EXPECT_EQ(unknown->mShadeFunction, &Green);
    EXPECT_EQ(tree->nodes[1].evaluator, &Green);
}

TEST(QERendererTree, RebuildingFreesTheFirstTreeAndTheGraphKeepsItsRecords)
{
    World world;
    QEQuenfelShaderTree graph(nullptr);
    Add(graph, new PlainNode);
    Add(graph, new QEQuenfelShaderNode_KorvuSurface(nullptr));
    QR_shaderTree* first = graph.MakeQR_shaderTree(world.get(), 1.0f);
    ASSERT_NE(first, nullptr);
    // The graph frees its records itself: a renderer disposing of the tree only forgets them.
    EXPECT_EQ(first->ownsNodes, 0);
    // A plain struct copy shares the record array with the first tree. With ownsNodes 0 the
    // disposal of the copy must leave those records readable, which the 'C' of "Color" proves.
    QR_shaderTree copy = *first;
    EXPECT_EQ(SMP_disposeShader2(world.get(), &copy), 0);
    EXPECT_EQ(first->nodes[0].inputs[0].inputName[0], 'C');
    // From here on the first tree is freed, and first and the nodes pointer in copy are dangling.
    // The code below uses the second tree alone.
    QR_shaderTree* second = graph.MakeQR_shaderTree(world.get(), 1.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(graph.mRendererTree, second);
    // One record for the plain node plus two for the root, its object record and its own.
    EXPECT_EQ(second->numNodes, 3);
    // The sanitizer build finds any record of the first tree left behind.
}

TEST(QERendererTree, AllocatesRecordsAndInputsInOneBlockEach)
{
    World world;
    QEQuenfelShaderTree graph(nullptr);
    int texts = 0;
    // Each input costs two strings, its name and its text, and an empty text is counted as well.
    // Five nodes with three inputs make 5 * 3 * 2 = 30.
    for (int i = 0; i < 5; ++i)
        texts += 2 * Add(graph, new PlainNode)->NumInputs();
    // Read after the nodes are added, so that the difference covers the build alone: 2 + 5 * 2 +
    // 30 = 42 allocations.
    const unsigned long before = QR_platform_allocationCount();
    ASSERT_NE(graph.MakeQR_shaderTree(world.get(), 1.0f), nullptr);
    // The tree, its record array, then per node its input array and its data record; the rest
    // are the copied names and texts.
    EXPECT_EQ(QR_platform_allocationCount() - before, 2ul + 5ul * 2ul + static_cast<unsigned long>(texts));
}

TEST(QERendererTree, AFailedAllocationLeavesNoTree)
{
    World world;
    QEQuenfelShaderTree graph(nullptr);
    Add(graph, new PlainNode);
    // A good tree exists before the first failure. The failing build has to drop it and leave
    // mRendererTree null rather than pointing at the old one.
    ASSERT_NE(graph.MakeQR_shaderTree(world.get(), 1.0f), nullptr);
    for (int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        QR_platform_failAllocationsAfter(failing);  // the tree, then its record array
        EXPECT_EQ(graph.MakeQR_shaderTree(world.get(), 1.0f), nullptr);
        QR_platform_failAllocationsAfter(0);
        EXPECT_EQ(graph.mRendererTree, nullptr);
    }
    // A missing data record: the node's call answers null, the tree is still made.
    PlainNode lone;
    SMP_node record{};
    // The node allocates its input array, then two strings for each of three inputs, then the data
    // record. That makes the record allocation 2 + 2 * 3 = 8, the one that fails here.
    QR_platform_failAllocationsAfter(2 + 2 * lone.NumInputs());
    EXPECT_EQ(lone.MakeSMP_nodes(&record, 1.0f), nullptr);
    QR_platform_failAllocationsAfter(0);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(record.inputSize, 3);
    // No graph frees the record of the lone node. A tree that owns its records is wrapped around
    // it so that SMP_disposeShader2 releases the inputs, and it has to cope with the null data
    // record.
    QR_shaderTree holder{1, 1, static_cast<SMP_node*>(QR_platform_calloc(nullptr, 1, sizeof(SMP_node)))};
    // Copies the pointers, not what they point to, so record is of no further use once holder has
    // been disposed of.
    holder.nodes[0] = record;
    EXPECT_EQ(SMP_disposeShader2(nullptr, &holder), 0);
    EXPECT_EQ(graph.MakeQR_shaderTree(nullptr, 1.0f), nullptr);
}

TEST(QERendererTree, InputsAndEditorRecordsReadBackFromRendererRecords)
{
    char name[] = "Diffuse";
    char text[] = "text";
    SMP_input record{name, kSMPColor, 4, 2, 1, {0.1f, 0.2f, 0.3f}, text};
    QEQuenfelInput input(&record);
    EXPECT_STREQ(input.GetInternalName(), "Diffuse");
    EXPECT_STREQ(input.GetName(), "Diffuse");
    EXPECT_EQ(input.mType, kSMPColor);
    // The input keeps the index of the linked record but no node pointer: a single record does not
    // say which node the index stands for.
    EXPECT_EQ(input.mLinkIndex, 4);
    EXPECT_EQ(input.mLinkedNode, nullptr);
    EXPECT_EQ(input.mLinkedOutput, 2);
    EXPECT_EQ(input.mComponent, 1);
    EXPECT_EQ(input.mValues[1], 0.2f);
    EXPECT_STREQ(input.mText.c_str(), "text");
    EXPECT_FALSE(input.IsAnimated());
    EXPECT_TRUE(input.mTextUsable);
    EXPECT_EQ(input.mDisplayScale, 1.0f);

    char image[] = "Image_Source";
    // For this input the numbers in the record are ignored: {3, 4, 5} becomes -1, 0, 0. A null
    // text reads as an empty string.
    SMP_input source{image, kSMPString, -1, -1, -1, {3, 4, 5}, nullptr};
    QEQuenfelInput imageInput(&source);
    EXPECT_EQ(imageInput.mValues[0], -1.0f);
    EXPECT_EQ(imageInput.mValues[1], 0.0f);
    EXPECT_EQ(imageInput.mValues[2], 0.0f);
    EXPECT_STREQ(imageInput.mText.c_str(), "");
    QEQuenfelInput none(static_cast<SMP_input*>(nullptr));
    EXPECT_EQ(none.mType, kSMPInvalid);

    QEQuenfelData held;
    EXPECT_STREQ(held.name.c_str(), "");
    EXPECT_EQ(held.x, -1.0f);
    EXPECT_EQ(held.reals[1], -1.0f);
    held.name = "N";
    held.x = 3;
    held.handle = 7;
    held.status[0] = 1;
    // Copying from another editor record takes the name, position and status but not the handle,
    // so 7 becomes 0. Reading from an SMP_data below does keep the handle.
    QEQuenfelData copied(&held);
    EXPECT_STREQ(copied.name.c_str(), "N");
    EXPECT_EQ(copied.x, 3.0f);
    EXPECT_EQ(copied.status[0], 1);
    EXPECT_EQ(copied.handle, 0);
    SMP_data data{"Data", 1, 2, {3, 4}, 7, {1, 2, 3, 4}};
    QEQuenfelData read(&data);
    EXPECT_STREQ(read.name.c_str(), "Data");
    EXPECT_EQ(read.y, 2.0f);
    EXPECT_EQ(read.reals[1], 4.0f);
    EXPECT_EQ(read.handle, 7);
    EXPECT_EQ(read.status[3], 4);
    QEQuenfelData empty(static_cast<SMP_data*>(nullptr));
    EXPECT_EQ(empty.x, -1.0f);
    EXPECT_EQ(empty.handle, 0);
}

TEST(QERendererTree, FaceNormalsKeepTheGivenSide)
{
    struct Case {
        const char* what;
        QR_point3 p0, p1, p2, normal, expected;
    };
    // When the three points span no triangle the given normal comes back unchanged. Otherwise the
    // result is the triangle's unit normal, turned to the side of the given one: edges (2,0,0) and
    // (0,3,0) have the cross product (0,0,6), hence (0,0,1). At right angles neither side is
    // preferred and the normal is not turned.
    const Case cases[] = {
        {"p1 at p0", {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}},
        {"p2 at p0", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}},
        {"on a line", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {"on a line backwards", {0, 0, 0}, {2, 2, 2}, {-1, -1, -1}, {0, 1, 0}, {0, 1, 0}},
        {"on a diagonal line", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 0}, {0, 1, 0}},
        {"facing away", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, -1}},
        {"facing the same side", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0.1f, 0, 1}, {0, 0, 1}},
        {"at right angles", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QR_point3 p0 = c.p0, p1 = c.p1, p2 = c.p2;
        const QR_point3 n = CalcNewNormal(&p0, &p1, &p2, c.normal);
        EXPECT_FLOAT_EQ(n.x, c.expected.x);
        EXPECT_FLOAT_EQ(n.y, c.expected.y);
        EXPECT_FLOAT_EQ(n.z, c.expected.z);
    }
}

}  // namespace

}  // namespace qerenderertree_test
