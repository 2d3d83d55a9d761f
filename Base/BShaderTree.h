// BShaderInput, BShaderNode and BShaderTree: the abstract bases of material node graphs. A tree
// lists its nodes (borrowed here: the derived tree destroys them), a node has inputs (supplied by
// the derived node), an input holds a value or links to another node. An input driven by an
// animated channel is that channel's dependent (BDependentProvider) and hears of its deletion.
#pragma once

#include "Base/BArray.h"
#include "Base/BDependentProvider.h"
#include "Base/BString.h"

#include <cstdint>

class BShaderNode;

class BShaderInput : public BDependentProvider {
public:
    BShaderInput();
    // Releases the three texts, then the BDependentProvider destructor calls back linked objects.
    ~BShaderInput() override;

    virtual void SetName(const char* text);
    virtual const char* GetName() const;
    virtual void SetInternalName(const char* text);
    virtual const char* GetInternalName() const;
    virtual void SetTheString(const char* text);
    virtual const char* GetTheString() const;
    virtual bool IsAnimated() const;
    // False when the value cannot be read.
    virtual bool GetColor(float* r, float* g, float* b) = 0;
    virtual bool GetValue(float* value) = 0;
    virtual int BaseInputType() = 0;
    // The node linked into this input, or null.
    virtual BShaderNode* BaseInputNode() = 0;
    // The node this input belongs to.
    virtual BShaderNode* BaseParentNode() = 0;

protected:
    int32_t mReserved;      // 0; not used by the bases
    BString mName;          // display name
    BString mInternalName;  // the name files and code address the input by
    BString mTheString;     // value of a text-valued input (for example a file name)
    bool mAnimated;         // driven by an animated channel; set by the derived constructor
};

class BShaderNode {
public:
    // Room for the component name: 31 characters and the terminator.
    static const int kComponentNameSize = 32;

    BShaderNode();
    BShaderNode(const BShaderNode&) = delete;
    BShaderNode& operator=(const BShaderNode&) = delete;
    virtual ~BShaderNode();

    virtual BShaderInput* BaseInput(int index) = 0;
    virtual BShaderInput* BaseInputByInternalName(const char* name) = 0;
    virtual int BaseInputType(int index) = 0;
    virtual int NumInputs() = 0;

    // Copies at most 31 characters and terminates.
    void SetComponentName(const char* name);
    const char* GetComponentName() const { return mComponentName; }
    const char* GetInternalName() const { return mInternalName.c_str(); }
    const char* GetExternalName() const { return mExternalName.c_str(); }

protected:
    BString mInternalName;                    // unique within the tree
    BString mExternalName;                    // display name
    char mComponentName[kComponentNameSize];  // the node type's name; set by the derived node
};

class BShaderTree {
public:
    BShaderTree();
    BShaderTree(const BShaderTree&) = delete;
    BShaderTree& operator=(const BShaderTree&) = delete;
    // Releases the node list's storage; the derived tree destroys the nodes.
    virtual ~BShaderTree();

    virtual BShaderNode* BaseNode(int index) = 0;

protected:
    BArray<BShaderNode*> mNodes;  // borrows the nodes
};
