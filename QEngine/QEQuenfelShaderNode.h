// QEQuenfelShaderNode, QEQuenfelInput and QEQuenfelData: the nodes of a material's node graph
// (QEQuenfelShaderTree), their typed inputs and their editor records. A node owns its inputs and
// its editor record; an input borrows its linked node and its animation channels (the actor's).
//
// Input types (three stored floats a, b, c each):
//   0 value    value, minimum, maximum      animatable (one channel)
//   1 colour   red, green, blue             animatable (three channels)
//   2 vector   x, y, z                      animatable (three channels)
//   3 string   as the kind sets them; an image input holds its texture index, -1 for none
//   4 boolean  value (0 off, 1 on), 0, 1
//   5 integer  value, minimum, maximum      animatable (one channel)
//   6 menu     chosen entry counted from 1, then as the kind gives them
#pragma once

#include "Base/BArray.h"
#include "Base/BShaderTree.h"
#include "Base/BString.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

#include <cstdint>

class CPB_Offscreen;
class MEMaterial;
class QEQuenfelShaderNode;
class QEQuenfelShaderNodeParm;
class QEQuenfelShaderTree;
class XMLStringRes;
struct QR_World;

// A renderer evaluator: world, renderer node, output index.
typedef QR_rgbColor (*QEShadeFunction)(QR_World*, SMP_node*, int);

// The editor record of a node; mirrors the renderer's node record data.
struct QEQuenfelData {
    BString name;  // the node's internal name
    float x = -1.0f, y = -1.0f;
    float reals[2] = {-1.0f, -1.0f};
    int32_t handle = 0;  // never carried over by a copy
    uint8_t status[4] = {0, 0, 0, 0};

    QEQuenfelData() = default;
    QEQuenfelData(const QEQuenfelData& other);
    // A copy of every field but the handle, which is 0; null gives the default record.
    explicit QEQuenfelData(QEQuenfelData* source);
    // The default record, then every field of the renderer's record when it is given.
    explicit QEQuenfelData(SMP_data* record);
    QEQuenfelData& operator=(const QEQuenfelData& other);
};

class QEQuenfelInput : public BShaderInput {
public:
    // One animation channel of the input with the settings it gets when it is made.
    struct Channel {
        QEQuenfelShaderNodeParm* parm = nullptr;  // borrows: the actor's
        BString name;                             // as read from a scene file
        float min = -10.0f;
        float max = 10.0f;
        float trackingScale = 0.005f;
    };

    QEQuenfelInput();
    // Copies everything but the channels and their names; null gives a default input.
    explicit QEQuenfelInput(QEQuenfelInput* source);
    // An input read back from a renderer input record: names, type, link index, output,
    // component, values and text; an "Image_Source" input starts without a texture (-1, 0, 0).
    explicit QEQuenfelInput(SMP_input* record);
    // Forgets the channels without destroying them.
    ~QEQuenfelInput() override;

    void DeletingProvider(BDependentProvider* provider) override;

    void SetTheString(const char* text) override;
    const char* GetTheString() const override;
    // False for null; an animated input reads its red channel, false without one.
    bool GetValue(float* value) override;
    // False for any null pointer; an animated input reads its channels, false when one is missing.
    bool GetColor(float* r, float* g, float* b) override;
    int BaseInputType() override { return mType; }
    BShaderNode* BaseInputNode() override;
    BShaderNode* BaseParentNode() override;
    virtual void SetNodeName(const char* name) { mNodeName = name ? name : ""; }
    virtual const char* GetNodeName() const { return mNodeName.c_str(); }
    virtual void SetParmRName(const char* name) { mChannels[0].name = name ? name : ""; }
    virtual const char* GetParmRName() const { return mChannels[0].name.c_str(); }
    virtual void SetParmGName(const char* name) { mChannels[1].name = name ? name : ""; }
    virtual const char* GetParmGName() const { return mChannels[1].name.c_str(); }
    virtual void SetParmBName(const char* name) { mChannels[2].name = name ? name : ""; }
    virtual const char* GetParmBName() const { return mChannels[2].name.c_str(); }

    // Animated: through the red channel, asking the render bridge for channels when it is missing.
    void SetValue(float value);
    void SetColor(float r, float g, float b);
    // Types 0, 1, 2 and 5.
    bool CanBeAnimated() const;
    void SetAnimated(bool animated) { mAnimated = animated; }

    void SetDisplayScale(float scale) { mDisplayScale = scale; }
    // With the unit-scaled flag, also converts to the user's display unit.
    float DisplayScale() const;

    int32_t mType;
    int32_t mLinkIndex;
    QEQuenfelShaderNode* mParentNode;  // borrows
    QEQuenfelShaderNode* mLinkedNode;  // borrows; null: the input's own values
    BString mNodeName;                 // linked node's internal name as read; "NO_NODE": none
    int32_t mLinkedOutput;
    int32_t mComponent;  // 0, 1, 2: that component of the linked output for all three
    float mValues[3];
    BString mText;
    BArray<BString> mMenuEntries;
    bool mEditorFlagA;
    bool mEditorFlagB;
    Channel mChannels[3];  // red (or only), green, blue
    float mDisplayScale;
    bool mTextUsable;  // cleared by the render bridge when the file cannot be loaded
    bool mUnitScaled;
};

class QEQuenfelShaderNode : public BShaderNode {
public:
    QEQuenfelShaderNode();
    // Copies the source's renderer state, names, editor record (handle 0), flags, string table and
    // inputs; no tree. Null leaves the node empty.
    explicit QEQuenfelShaderNode(QEQuenfelShaderNode* source);
    // Destroys the inputs from the last to the first, then the editor record.
    ~QEQuenfelShaderNode() override;

    BShaderInput* BaseInput(int index) override { return Input(index); }
    BShaderInput* BaseInputByInternalName(const char* name) override { return InputByInternalName(name); }
    int BaseInputType(int index) override;
    int NumInputs() override { return mInputs.Count(); }
    // A fresh node of the kind's own class with the same string table, after RewireNewNodeForClone.
    virtual QEQuenfelShaderNode* Clone() = 0;
    virtual void RenderBegin() {}
    virtual void RenderEnd() {}
    virtual QR_rgbColor Evaluate();
    // Role inputs: null here; root kinds and image kinds answer theirs.
    virtual QEQuenfelInput* DiffuseColorInput() { return nullptr; }
    virtual QEQuenfelInput* DiffuseValueInput() { return nullptr; }
    virtual QEQuenfelInput* HighlightColorInput() { return nullptr; }
    virtual QEQuenfelInput* HighlightValueInput() { return nullptr; }
    virtual QEQuenfelInput* HighlightSizeInput() { return nullptr; }
    virtual QEQuenfelInput* AmbientColorInput() { return nullptr; }
    virtual QEQuenfelInput* AmbientValueInput() { return nullptr; }
    virtual QEQuenfelInput* TransparencyInput() { return nullptr; }
    virtual QEQuenfelInput* TransparencyEdgeInput() { return nullptr; }
    virtual QEQuenfelInput* TransparencyFalloffInput() { return nullptr; }
    virtual QEQuenfelInput* ReflectionColorInput() { return nullptr; }
    virtual QEQuenfelInput* ReflectionValueInput() { return nullptr; }
    virtual QEQuenfelInput* BumpInput() { return nullptr; }
    virtual QEQuenfelInput* DisplacementInput() { return nullptr; }
    virtual QEQuenfelInput* ImageSourceInput() { return nullptr; }
    // Fills one renderer record (NumContainedNodes() consecutive ones for root kinds) from the
    // node, colour inputs raised to `exponent`; null when an allocation fails.
    virtual SMP_node* MakeSMP_nodes(SMP_node* record, float exponent);
    // The evaluator of the world's first shader component named like the node's kind; without one
    // the node keeps the evaluator it had.
    void TakeShadeFunction(QR_World* world);
    // The number of renderer records the node emits.
    virtual int NumContainedNodes() { return 1; }
    // Root kinds copy graph values back into the legacy material.
    virtual void UpdateKorvuMaterial() {}

    // Fills the offscreen with the node's output on a flat swatch or, for lighting kinds unless
    // `flatSwatch`, a sphere, evaluated at `frame` in a private renderer world; three unclamped floats a
    // pixel into `linearColours` when given. 0, or -1 outside a graph, -2 to -5 when the material,
    // graph, renderer tree or the node's record is missing, -6 when the evaluation threw.
    int RenderPreviewOffscreen(CPB_Offscreen* offscreen, long frame, bool mirrorCorners, bool flatSwatch,
                               float* linearColours);

    // Deletes the node through its virtual destructor; nothing for null.
    static void Destroy(QEQuenfelShaderNode* node) { delete node; }

    void AddInput(QEQuenfelInput* input);
    // Appends a new input; the display name is the internal name when null.
    QEQuenfelInput* CreateInput(const char* internalName, SMP_InputType type, float a, float b, float c,
                                const char* displayName);
    QEQuenfelInput* Input(int index) const;
    int InputType(int index) const;
    const char* InputInternalName(int index) const;
    const char* InputExternalName(int index) const;
    // Index within the input's own parent node; -1 for null or an input missing from it.
    int InputIndex(QEQuenfelInput* input) const;
    // Exact match, or the older and newer spelling of the four transparency inputs.
    QEQuenfelInput* InputByInternalName(const char* name) const;

    const char* InternalName() const;
    void SetInternalName(const char* name);
    void SetExternalName(const char* name) { mExternalName = name ? name : ""; }
    int LocX() const;
    int LocY() const;
    void SetLoc(int x, int y);

    void SetModified(bool set, int bits, bool alsoTree);
    MEMaterial* KorvuMaterial() const;
    bool HasAnimatedInput() const;
    int FindFirstAnimateableInput() const;
    // Whether linking `input` (of some other node) to this node's output would close a cycle.
    bool WouldCauseCircularLinkage(QEQuenfelInput* input) const;
    // Makes `copy` a copy of this node: renderer state, names, editor record, flags, inputs.
    void RewireNewNodeForClone(QEQuenfelShaderNode* copy);

    bool mInputsCollapsed;
    bool mShowPreview;
    int32_t mModifiedBits;
    BArray<QEQuenfelInput*> mInputs;  // owns
    QEQuenfelShaderTree* mTree;       // borrows
    QEQuenfelData* mEditorData;       // owns
    QR_World* mRenderWorld;           // borrows
    QEShadeFunction mShadeFunction;
    int32_t mFirstRecordIndex;
    XMLStringRes* mStringTable;  // borrows
};

// Whether type is one of the codes 0 to 6; others go to the assertion hook.
bool QEValidInputType(int type);

// The unit normal of the triangle p0, p1, p2 when it faces the side of `normal`; `normal` itself
// for a degenerate triangle or one facing away.
QR_point3 CalcNewNormal(QR_point3* p0, QR_point3* p1, QR_point3* p2, QR_point3 normal);
