// QEQuenfelShaderTree: a material's node graph, an ordered list of nodes whose first is the
// material's root. Owns its nodes (destroyed last to first) and its renderer tree; borrows its
// material, owning actor and render world. Links are pointers from inputs to nodes of the same
// graph; the walks over them keep a set of visited nodes, so a cycle read from a file ends them.
#pragma once

#include "QEngine/QEQuenfelShaderNode.h"

class QEActor3D;
struct QR_shaderTree;

class QEQuenfelShaderTree : public BShaderTree {
public:
    explicit QEQuenfelShaderTree(MEMaterial* material);
    QEQuenfelShaderTree(MEMaterial* material, QR_World* world);
    // The renderer tree argument is ignored: a graph starts without one.
    QEQuenfelShaderTree(MEMaterial* material, QR_shaderTree* ignored, QR_World* world);
    ~QEQuenfelShaderTree() override;

    BShaderNode* BaseNode(int index) override { return Node(index); }

    void AddNode(QEQuenfelShaderNode* node);
    QEQuenfelShaderNode* Node(int index) const;
    int NumNodes() const { return mNodes.Count(); }
    int NodeIndex(QEQuenfelShaderNode* node) const;
    int NodeIndexFromInternalName(const char* name) const;
    int NodeIndexFromExternalName(const char* name) const;
    // The first node whose internal name, cut before a numbered suffix, equals name.
    int NodeIndexMatchInternalName(const char* name) const;
    int NumThisTypeOfNode(const char* kind) const;
    // Take a node out without destroying it; the caller owns it.
    void RemoveNode(int index);
    void RemoveNode(QEQuenfelShaderNode* node);
    // Destroy a node; links to it are the caller's to clear first.
    void DeleteNode(int index);
    void DeleteNode(QEQuenfelShaderNode* node);
    // Puts replacement in old's place and moves links to it; old is not destroyed.
    void ReplaceNode(QEQuenfelShaderNode* old, QEQuenfelShaderNode* replacement);
    void GiveNodeUniqueName(QEQuenfelShaderNode* node);
    void AttachTreeNodes(QEQuenfelShaderNode* node, const char* input, QEQuenfelShaderNode* source);
    void AttachTreeNodes(const char* node, const char* input, const char* source);
    void DettachTreeNode(QEQuenfelShaderNode* node, const char* input);
    void DettachTreeNode(const char* node, const char* input);
    // Whether source feeds node through any chain of links.
    bool NodeDependsOnNode(QEQuenfelShaderNode* node, QEQuenfelShaderNode* source) const;
    // A copy of the graph with its links re-pointed to the copies; the caller owns it.
    QEQuenfelShaderTree* CloneTree() const;
    void SetModified(bool set, int bits);
    void SetAllModified(bool set, int bits);
    void SetActorMtlModified();
    bool HasAnimatedNode() const;
    // Sets the first input named exactly inputName of the nodes named nodeName (all when null).
    void SetTreeAttribute(const char* nodeName, const char* inputName, void* value);
    void SetTreeNodeImageSource(QEQuenfelShaderNode* node, const char* inputName, int index);
    void SetTreeNodeImageSource(const char* nodeName, const char* inputName, int index);

    // Builds the renderer tree of the graph (colour inputs raised to `exponent`) in place of the
    // one it had, numbering each node's first record and taking its evaluator from the world's
    // component table. The graph keeps it; null when it cannot be allocated. The world must be given.
    QR_shaderTree* MakeQR_shaderTree(QR_World* world, float exponent);
    // Frees the renderer tree (the bridge that made it goes); the graph itself stays.
    void ReleaseRendererTree() { DisposeRendererTree(mRenderWorld); }

    // The room of the node list.
    int NodeRoom() const { return mNodes.Capacity(); }

    int32_t mModifiedBits;
    MEMaterial* mMaterial;         // borrows
    QEActor3D* mOwningActor;       // borrows
    QR_shaderTree* mRendererTree;  // owns
    QR_World* mRenderWorld;        // borrows
    // What a new renderer tree's renderer-frees-records flag starts as. The graph frees its
    // trees' records itself, so a renderer disposing of an attached tree never frees them.
    bool mRendererFreesRecords;

private:
    // Frees the renderer tree with everything its records own.
    void DisposeRendererTree(QR_World* world);
    // The first node the test accepts for a non-empty name, or -1.
    int FirstNodeWhere(const char* name, bool (*matches)(const QEQuenfelShaderNode&, const char*)) const;
    void SetImageSource(const char* nodeName, const char* inputName, int index);
};

// Installs the deleter through which a material destroys the graph it owns.
void RegisterShaderTreeObjects();
