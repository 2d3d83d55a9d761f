// KvrShaderTree, KvrShaderTreeNode, KvrShaderTreeNodeAttribute: read access to a material's node
// tree, one of its nodes and one input of a node, with typed value getters. Each borrows one
// engine object and answers fixed defaults when it holds none.
#pragma once

#include "Base/BString.h"

class MEMaterial;
class QEQuenfelInput;
class QEQuenfelShaderNode;
class QEQuenfelShaderTree;

// A colour as the host receives it: red, green, blue, alpha in 0 to 1.
struct COLOR4 {
    float r, g, b, a;
};

class KvrShaderTree {
public:
    // The material's node tree; none without material or tree.
    explicit KvrShaderTree(MEMaterial* material);
    int NumNodes() const;  // -1 without tree
    QEQuenfelShaderTree* Tree() const { return mTree; }

private:
    QEQuenfelShaderTree* mTree;  // borrows
};

class KvrShaderTreeNode {
public:
    // Node number index; none outside 0 .. NumNodes() - 1.
    KvrShaderTreeNode(KvrShaderTree* tree, int index);
    // The node of that internal name; none when no node has it.
    KvrShaderTreeNode(KvrShaderTree* tree, const BString& internalName);
    int NumAttributes() const;          // -1 without node
    const char* ComponentName() const;  // null without node
    const char* InternalName() const;   // null without node
    const char* ExternalName() const;   // null without node
    int UiLocX() const;                 // -1 without node
    int UiLocY() const;                 // -1 without node
    QEQuenfelShaderNode* Node() const { return mNode; }

private:
    QEQuenfelShaderNode* mNode;  // borrows
};

class KvrShaderTreeNodeAttribute {
public:
    KvrShaderTreeNodeAttribute(KvrShaderTreeNode* node, int index);
    KvrShaderTreeNodeAttribute(KvrShaderTreeNode* node, const BString& internalName);
    const char* InternalName() const;  // null without input
    const char* ExternalName() const;  // null without input
    int Type() const;                  // -1 without input
    bool IsConnected() const;
    // Null without input or link.
    const char* ConnectedNodeInternalName() const;
    // 0; -1 without input, -2 for another type (the output stays untouched unless 0).
    long GetValue(float& out) const;    // type 0
    long GetValue(COLOR4& out) const;   // types 1 and 2; alpha 1
    long GetValue(BString& out) const;  // type 3
    long GetValue(long& out) const;     // types 4 to 6, truncated towards zero
    QEQuenfelInput* Input() const { return mInput; }

private:
    QEQuenfelInput* mInput;  // borrows
};

// The input's colour: its three value channels when all three exist, else its stored colour;
// alpha 1.
COLOR4 KvrInputColor(const QEQuenfelInput* input);
