/*
 * Holds a material's shader nodes and flattens them into the record array that the renderer
 * evaluates. Nodes are kept in one list and linked through plain pointers in their inputs; names
 * are resolved by searching that list, and the editing methods work on the list and the links.
 * Building the renderer tree first numbers the nodes, then fills one block of records, replacing
 * any earlier tree. Edits to nodes and links do not rebuild it, and changes are signalled
 * separately through the modified bits, which also alert the owning actor when set.
 */
#include "QEngine/QEQuenfelShaderTree.h"

#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {
const char* const kQEQuenfelShaderTreeSrc = "QEngine/QEQuenfelShaderTree.cpp";

// Null and the empty text count as equal.
bool Same(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// An optional sign and decimal digits only; the empty text counts.
bool IsNumberSuffix(const char* text)
{
    if (*text == '+' || *text == '-')
        ++text;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The name cut before its numbered suffix: the last ':', else the last ' ', else the last '_'.
std::string WithoutSuffix(const char* name)
{
    // Only one separator is tried. "Noise_12" and "Noise 12" both become "Noise", but "a:b_2" is
    // split at the colon, where "b_2" is not a number, so it stays whole.
    std::string text(name ? name : "");
    size_t at = text.rfind(':');
    if (at == std::string::npos)
        at = text.rfind(' ');
    if (at == std::string::npos)
        at = text.rfind('_');
    if (at != std::string::npos && IsNumberSuffix(text.c_str() + at + 1))
        text.resize(at);
    return text;
}

bool Depends(const QEQuenfelShaderNode* node, const QEQuenfelShaderNode* source,
             std::unordered_set<const QEQuenfelShaderNode*>& seen)
{
    // Each node is searched once. This ends the recursion when links form a loop and avoids
    // walking shared inputs again; false here means only that this path adds nothing new.
    if (!seen.insert(node).second)
        return false;
    for (int i = 0; i < node->mInputs.Count(); ++i) {
        const QEQuenfelShaderNode* up = node->mInputs[i] ? node->mInputs[i]->mLinkedNode : nullptr;
        if (up != nullptr && (up == source || Depends(up, source, seen)))
            return true;
    }
    return false;
}

// With bits = 2, setting turns 1 into 3 and clearing turns 3 back into 1; other bits are kept.
void ChangeBits(int32_t& word, bool set, int bits)
{
    word = set ? (word | bits) : (word & ~bits);
}

// The pointer arrives untyped, so it must be the address of a QEQuenfelShaderTree and nothing
// else.
void DestroyMaterialGraph(void* graph)
{
    delete static_cast<QEQuenfelShaderTree*>(graph);
}
}  // namespace

QEQuenfelShaderTree::QEQuenfelShaderTree(MEMaterial* material)
    : QEQuenfelShaderTree(material, nullptr, nullptr)
{}

QEQuenfelShaderTree::QEQuenfelShaderTree(MEMaterial* material, QR_World* world)
    : QEQuenfelShaderTree(material, nullptr, world)
{}

// The renderer tree argument is ignored: mRendererTree starts null and is filled by
// MakeQR_shaderTree.
QEQuenfelShaderTree::QEQuenfelShaderTree(MEMaterial* material, QR_shaderTree*, QR_World* world)
    : mModifiedBits(0),
      mMaterial(material),
      mOwningActor(nullptr),
      mRendererTree(nullptr),
      mRenderWorld(world),
      mRendererFreesRecords(false)
{
    // A material that comes to hold this graph must be able to destroy it.
    RegisterShaderTreeObjects();
}

// The graph owns its nodes and destroys them from last to first. The list is then emptied so that
// no pointer to a destroyed node remains.
QEQuenfelShaderTree::~QEQuenfelShaderTree()
{
    for (int i = mNodes.Count() - 1; i >= 0; --i)
        QEQuenfelShaderNode::Destroy(static_cast<QEQuenfelShaderNode*>(mNodes[i]));
    mNodes.RemoveAll();
    DisposeRendererTree(mRenderWorld);
}

void QEQuenfelShaderTree::DisposeRendererTree(QR_World* world)
{
    if (mRendererTree == nullptr)
        return;
    // Overrides the value chosen when the tree was built, so that disposal covers the node records
    // as well. The tree block itself is freed separately below.
    mRendererTree->ownsNodes = 1;
    SMP_disposeShader2(world, mRendererTree);
    mRendererTree->nodes = nullptr;
    QR_platform_free(world, mRendererTree);
    // Makes a second call do nothing.
    mRendererTree = nullptr;
}

// Returns null for a null world or a failed allocation. In the allocation case the previous tree
// is already gone and mRendererTree stays null.
QR_shaderTree* QEQuenfelShaderTree::MakeQR_shaderTree(QR_World* world, float exponent)
{
    if (world == nullptr) {
        PB_CallAssert_(kQEQuenfelShaderTreeSrc, __LINE__);
        return nullptr;
    }
    DisposeRendererTree(world);
    auto* tree = static_cast<QR_shaderTree*>(QR_platform_calloc(world, 1, sizeof(QR_shaderTree)));
    if (tree == nullptr)
        return nullptr;
    int32_t total = 0;
    for (int i = 0; i < NumNodes(); ++i) {
        QEQuenfelShaderNode* node = Node(i);
        if (node == nullptr)
            continue;
        // A node can contain several records, so its first index is the running total. Nodes
        // holding 1, 3 and 2 records start at 0, 1 and 4, and the total is 6.
        node->mFirstRecordIndex = total;
        total += node->NumContainedNodes();
        node->mRenderWorld = world;
    }
    tree->numNodes = total;
    // An empty graph still yields a tree, with no records and a null array from the zeroed
    // allocation.
    if (total > 0) {
        // Every record of the tree in one block.
        tree->nodes = static_cast<SMP_node*>(
            QR_platform_calloc(world, static_cast<unsigned long>(total), sizeof(SMP_node)));
        if (tree->nodes == nullptr) {
            QR_platform_free(world, tree);
            return nullptr;
        }
    }
    tree->ownsNodes = mRendererFreesRecords ? 1 : 0;
    int32_t position = 0;
    for (int i = 0; i < NumNodes(); ++i) {
        QEQuenfelShaderNode* node = Node(i);
        if (node == nullptr)
            continue;
        node->mRenderWorld = world;
        node->TakeShadeFunction(world);
        const int contained = node->NumContainedNodes();
        // The count is asked for again after TakeShadeFunction. If it has grown since the first
        // pass, filling stops here before it can write past the block.
        if (position + contained > total) {
            PB_CallAssert_(kQEQuenfelShaderTreeSrc, __LINE__);
            break;
        }
        node->MakeSMP_nodes(&tree->nodes[position], exponent);
        for (int k = 0; k < contained; ++k, ++position) {
            // Set after MakeSMP_nodes, so that each filled record carries the size and start of
            // the whole array rather than of its own node's part.
            tree->nodes[position].numNodes = total;
            tree->nodes[position].nodes = tree->nodes;
        }
    }
    mRendererTree = tree;
    return tree;
}

// The graph takes ownership. A node must not be added twice or stay in another graph's list, since
// each graph destroys what it lists.
void QEQuenfelShaderTree::AddNode(QEQuenfelShaderNode* node)
{
    if (node == nullptr)
        return;
    node->mTree = this;
    mNodes.Append(node);
}

// An index out of range gives null, so the -1 from a failed name search can be passed straight in.
QEQuenfelShaderNode* QEQuenfelShaderTree::Node(int index) const
{
    return index >= 0 && index < mNodes.Count() ? static_cast<QEQuenfelShaderNode*>(mNodes[index]) : nullptr;
}

int QEQuenfelShaderTree::NodeIndex(QEQuenfelShaderNode* node) const
{
    if (node == nullptr)
        return -1;
    for (int i = 0; i < mNodes.Count(); ++i)
        if (mNodes[i] == node)
            return i;
    return -1;
}

// Returns the first match in list order, or -1. An empty name finds nothing, even if the graph has
// unnamed nodes.
int QEQuenfelShaderTree::FirstNodeWhere(const char* name,
                                        bool (*matches)(const QEQuenfelShaderNode&, const char*)) const
{
    if (name == nullptr || *name == '\0')
        return -1;
    for (int i = 0; i < mNodes.Count(); ++i)
        if (Node(i) != nullptr && matches(*Node(i), name))
            return i;
    return -1;
}

int QEQuenfelShaderTree::NodeIndexFromInternalName(const char* name) const
{
    return FirstNodeWhere(
        name, [](const QEQuenfelShaderNode& n, const char* s) { return Same(n.InternalName(), s); });
}

int QEQuenfelShaderTree::NodeIndexFromExternalName(const char* name) const
{
    return FirstNodeWhere(
        name, [](const QEQuenfelShaderNode& n, const char* s) { return Same(n.GetExternalName(), s); });
}

// The suffix is cut from the node's name but not from the one sought: "Noise" finds "Noise_2",
// while "Noise_2" does not.
int QEQuenfelShaderTree::NodeIndexMatchInternalName(const char* name) const
{
    return FirstNodeWhere(name, [](const QEQuenfelShaderNode& n, const char* s) {
        return WithoutSuffix(n.InternalName()) == s;
    });
}

int QEQuenfelShaderTree::NumThisTypeOfNode(const char* kind) const
{
    int count = 0;
    for (int i = 0; i < mNodes.Count(); ++i)
        if (Node(i) != nullptr && Same(Node(i)->GetComponentName(), kind))
            ++count;
    return count;
}

// Takes the node off the list without destroying it, so the caller becomes responsible for it. Its
// mTree and the links other inputs hold to it are left as they are.
void QEQuenfelShaderTree::RemoveNode(int index)
{
    mNodes.RemoveAt(index);
}

void QEQuenfelShaderTree::RemoveNode(QEQuenfelShaderNode* node)
{
    const int index = NodeIndex(node);
    if (index >= 0)
        mNodes.RemoveAt(index);
}

void QEQuenfelShaderTree::DeleteNode(int index)
{
    // Fetched before the removal, which would leave no way to reach it by this index.
    QEQuenfelShaderNode* node = Node(index);
    if (index < 0 || index >= mNodes.Count())
        return;
    mNodes.RemoveAt(index);
    QEQuenfelShaderNode::Destroy(node);
}

void QEQuenfelShaderTree::DeleteNode(QEQuenfelShaderNode* node)
{
    // A node that isn't in the graph gives index -1, which the range check turns into no action.
    DeleteNode(NodeIndex(node));
}

// The new node takes the old one's place in the list, and inputs of other nodes that linked to the
// old one now link to the new one. The old node is detached but not destroyed, so it is the
// caller's to dispose of. A null replacement leaves an empty slot and clears those links.
void QEQuenfelShaderTree::ReplaceNode(QEQuenfelShaderNode* old, QEQuenfelShaderNode* replacement)
{
    const int at = NodeIndex(old);
    if (at < 0) {
        PB_CallAssert_(kQEQuenfelShaderTreeSrc, __LINE__);
        // With no old node to replace, the new one is accepted only into an empty graph.
        if (mNodes.Count() == 0 && replacement != nullptr)
            AddNode(replacement);
        return;
    }
    mNodes[at] = replacement;
    if (replacement != nullptr)
        replacement->mTree = this;
    old->mTree = nullptr;
    for (int i = 0; i < mNodes.Count(); ++i) {
        QEQuenfelShaderNode* node = Node(i);
        // The replacement's own inputs are not relinked.
        if (i == at || node == nullptr)
            continue;
        if (node == replacement) {
            PB_CallAssert_(kQEQuenfelShaderTreeSrc, __LINE__);
            continue;
        }
        for (int k = 0; k < node->mInputs.Count(); ++k) {
            QEQuenfelInput* input = node->mInputs[k];
            if (input == nullptr) {
                PB_CallAssert_(kQEQuenfelShaderTreeSrc, __LINE__);
                return;
            }
            if (input->mLinkedNode == old)
                input->mLinkedNode = replacement;
        }
    }
}

// Numbering starts from the count of nodes of the same kind. With none, k is 1 and the names stay
// as they are if free; with two, the first try is "_3", then "_4" and so on. A node already in the
// list counts itself, so it is best named before AddNode.
void QEQuenfelShaderTree::GiveNodeUniqueName(QEQuenfelShaderNode* node)
{
    if (node == nullptr)
        return;
    int k = NumThisTypeOfNode(node->GetComponentName());
    // Copied so that each try starts from the plain names, not from the previous try's suffix.
    const std::string internal = node->InternalName(), external = node->GetExternalName();
    std::string newInternal, newExternal;
    for (;;) {
        ++k;
        newInternal = internal;
        newExternal = external;
        if (k >= 2) {
            const std::string suffix = "_" + std::to_string(k);
            newInternal += suffix;
            newExternal += suffix;
        }
        // Only the internal name is tested for clashes; the external name simply gets the same
        // suffix.
        if (newInternal.empty() || mNodes.Count() == 0 || NodeIndexFromInternalName(newInternal.c_str()) < 0)
            break;
    }
    node->SetInternalName(newInternal.c_str());
    node->SetExternalName(newExternal.c_str());
}

// Replaces any earlier link and does nothing if the input is not found. Loops are not tested here;
// NodeDependsOnNode(source, node) tells beforehand whether the link would close one.
void QEQuenfelShaderTree::AttachTreeNodes(QEQuenfelShaderNode* node, const char* input,
                                          QEQuenfelShaderNode* source)
{
    if (node == nullptr || source == nullptr)
        return;
    if (QEQuenfelInput* in = node->InputByInternalName(input))
        in->mLinkedNode = source;
}

// An unknown name resolves to a null node, which makes the call do nothing.
void QEQuenfelShaderTree::AttachTreeNodes(const char* node, const char* input, const char* source)
{
    AttachTreeNodes(Node(NodeIndexFromInternalName(node)), input, Node(NodeIndexFromInternalName(source)));
}

void QEQuenfelShaderTree::DettachTreeNode(QEQuenfelShaderNode* node, const char* input)
{
    if (node == nullptr)
        return;
    if (QEQuenfelInput* in = node->InputByInternalName(input))
        in->mLinkedNode = nullptr;
}

void QEQuenfelShaderTree::DettachTreeNode(const char* node, const char* input)
{
    DettachTreeNode(Node(NodeIndexFromInternalName(node)), input);
}

// Follows links upstream through any number of nodes. A node depends on itself only if its links
// form a loop.
bool QEQuenfelShaderTree::NodeDependsOnNode(QEQuenfelShaderNode* node, QEQuenfelShaderNode* source) const
{
    if (node == nullptr || source == nullptr)
        return false;
    std::unordered_set<const QEQuenfelShaderNode*> seen;
    return Depends(node, source, seen);
}

QEQuenfelShaderTree* QEQuenfelShaderTree::CloneTree() const
{
    auto* copy = new QEQuenfelShaderTree(mMaterial, mRenderWorld);
    copy->mOwningActor = mOwningActor;
    copy->mRendererFreesRecords = mRendererFreesRecords;
    // Marks the copy as changed; it has no renderer tree until MakeQR_shaderTree is called on it.
    copy->mModifiedBits = 3;
    for (int i = 0; i < mNodes.Count(); ++i) {
        QEQuenfelShaderNode* node = Node(i);
        if (node == nullptr) {
            PB_CallAssert_(kQEQuenfelShaderTreeSrc, __LINE__);
            continue;
        }
        copy->AddNode(node->Clone());
    }
    // A cloned input still points at a node of the source graph. Relinking waits until all clones
    // exist, because a link may lead to a node later in the list.
    for (int i = 0; i < copy->mNodes.Count(); ++i) {
        QEQuenfelShaderNode* node = copy->Node(i);
        for (int k = 0; node != nullptr && k < node->mInputs.Count(); ++k) {
            QEQuenfelInput* input = node->mInputs[k];
            if (input == nullptr) {
                PB_CallAssert_(kQEQuenfelShaderTreeSrc, __LINE__);
                continue;
            }
            if (input->mLinkedNode == nullptr)
                continue;
            // The linked node's index in the source finds its counterpart: a link to source node 1
            // becomes one to copy node 1. This relies on both lists having the same order without
            // gaps.
            const int at = NodeIndex(input->mLinkedNode);
            if (at < 0)
                PB_CallAssert_(kQEQuenfelShaderTreeSrc,
                               __LINE__);  // outside the source graph: the copy is unlinked
            input->mLinkedNode = at >= 0 ? copy->Node(at) : nullptr;
        }
    }
    return copy;
}

void QEQuenfelShaderTree::SetModified(bool set, int bits)
{
    ChangeBits(mModifiedBits, set, bits);
    // The actor is told when bits are set, not when they are cleared.
    if (set && mOwningActor != nullptr)
        mOwningActor->SetMtlModified(true, true);
}

void QEQuenfelShaderTree::SetAllModified(bool set, int bits)
{
    // Handles the graph's own bits and alerts the actor once, rather than once per node.
    SetModified(set, bits);
    for (int i = 0; i < mNodes.Count(); ++i) {
        if (Node(i) == nullptr) {
            PB_CallAssert_(kQEQuenfelShaderTreeSrc, __LINE__);
            continue;
        }
        ChangeBits(Node(i)->mModifiedBits, set, bits);
    }
}

void QEQuenfelShaderTree::SetActorMtlModified()
{
    if (mOwningActor != nullptr)
        mOwningActor->SetMtlModified(true, true);
}

bool QEQuenfelShaderTree::HasAnimatedNode() const
{
    for (int i = 0; i < mNodes.Count(); ++i)
        if (Node(i) != nullptr && Node(i)->HasAnimatedInput())
            return true;
    return false;
}

// The input's type decides how value is read, so the caller must pass a matching pointer: one
// float, three floats, text, a 16-bit integer for a boolean or a 32-bit integer. A null nodeName
// searches all nodes, and the first input with the name ends the search.
void QEQuenfelShaderTree::SetTreeAttribute(const char* nodeName, const char* inputName, void* value)
{
    if (inputName == nullptr || *inputName == '\0' || value == nullptr)
        return;
    for (int i = 0; i < mNodes.Count(); ++i) {
        QEQuenfelShaderNode* node = Node(i);
        if (node == nullptr || (nodeName != nullptr && !Same(node->InternalName(), nodeName)))
            continue;
        for (int k = 0; k < node->mInputs.Count(); ++k) {
            QEQuenfelInput* input = node->mInputs[k];
            if (input == nullptr || !Same(input->GetInternalName(), inputName))
                continue;
            float* v = input->mValues;
            switch (input->mType) {
                case kSMPValue:
                    // Single numbers fill all three components, so a boolean 1 is stored as 1, 1,
                    // 1.
                    v[0] = v[1] = v[2] = *static_cast<const float*>(value);
                    break;
                case kSMPColor:
                case kSMPVector:
                    std::memcpy(v, value, 3 * sizeof(float));
                    break;
                case kSMPString:
                    input->SetTheString(static_cast<const char*>(value));
                    break;
                case kSMPBoolean:
                    v[0] = v[1] = v[2] = float(*static_cast<const int16_t*>(value));
                    break;
                case kSMPInteger:
                    v[0] = v[1] = v[2] = float(*static_cast<const int32_t*>(value));
                    break;
                default:
                    break;
            }
            // Reached for an unhandled type too, so later nodes are not tried.
            return;
        }
    }
}

void QEQuenfelShaderTree::SetImageSource(const char* nodeName, const char* inputName, int index)
{
    if (inputName == nullptr || *inputName == '\0')
        return;
    for (int i = 0; i < mNodes.Count(); ++i) {
        QEQuenfelShaderNode* node = Node(i);
        if (node == nullptr || (nodeName != nullptr && !Same(node->InternalName(), nodeName)))
            continue;
        for (int k = 0; k < node->mInputs.Count(); ++k) {
            QEQuenfelInput* input = node->mInputs[k];
            if (input != nullptr && Same(input->GetInternalName(), inputName)) {
                // The index is stored as a float in all three components, whatever the input's
                // type.
                input->mValues[0] = input->mValues[1] = input->mValues[2] = float(index);
                return;
            }
        }
    }
}

void QEQuenfelShaderTree::SetTreeNodeImageSource(QEQuenfelShaderNode* node, const char* inputName, int index)
{
    // The node is looked up by its internal name, not by its pointer. A null node passes a null
    // name, which matches any node that has the input.
    SetImageSource(node != nullptr ? node->InternalName() : nullptr, inputName, index);
}

void QEQuenfelShaderTree::SetTreeNodeImageSource(const char* nodeName, const char* inputName, int index)
{
    SetImageSource(nodeName, inputName, index);
}

void RegisterShaderTreeObjects()
{
    // The hook is static and shared by all materials. Setting it again stores the same function,
    // so each new graph can do so without harm.
    MEMaterial::msShaderTreeDeleter = DestroyMaterialGraph;
}
