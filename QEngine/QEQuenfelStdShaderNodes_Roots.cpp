// The root node kinds: object, surface, OV3 surface, the root surface ("korvu"), background,
// light and atmosphere.
#include "QEngine/QEQuenfelStdShaderNodes.h"

#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "raytrace/QR_Platform.h"

#include <cstring>
#include <memory>

namespace {
const char* const kQEQuenfelStdShaderNodesRootsSrc = "QEngine/QEQuenfelStdShaderNodes_Roots.cpp";

// Flags an input row sets right after the input is made.
enum : unsigned {
    kFlagA = 1,
    kFlagB = 2,
    kUnitScaled = 4,
    kFallBackToName = 8,  // display text is the internal name when the fetch gives none
};

// One input as plain data. The three floats go to mValues[0] to [2]: SetColor reads them as red,
// green and blue, while a single number is read from the first alone.
struct InputRow {
    const char* name;
    int displayId;  // string (82, displayId); 0: the internal name is the text
    SMP_InputType type;
    float a, b, c;
    unsigned flags;
};

// Display text (82, id) of the node's string table; `fallback` when there is no table or no such
// string (an empty fallback is reported to the assertion hook, as a missing text is).
BString FetchText(XMLStringRes* strings, int id, const char* fallback)
{
    BString text;
    // A usable fallback makes a missing string an ordinary case, so the quiet fetch is used.
    // Without one the asserting fetch runs, and a failure is reported below as well.
    const bool quiet = fallback != nullptr && *fallback != '\0';
    const bool found = strings != nullptr && (quiet ? strings->GetStringResNoAssert(82, id, text, true, true)
                                                    : strings->GetStringRes(82, id, text, true, true));
    if (!found) {
        if (!quiet)
            PB_CallAssert_(kQEQuenfelStdShaderNodesRootsSrc, __LINE__);
        // Overwrites whatever a failed fetch may have left in the text. A null fallback becomes an
        // empty text here, so callers may pass null.
        text = fallback ? fallback : "";
    }
    return text;
}

// Names the node and makes the inputs of `rows` in order.
template <size_t N>
void Build(QEQuenfelShaderNode& node, XMLStringRes* strings, const char* component, const char* name,
           int displayId, bool nameFallback, const InputRow (&rows)[N])
{
    // Kept on the node because Clone passes it to the constructor of the copy.
    node.mStringTable = strings;
    node.SetComponentName(component);
    node.SetInternalName(name);
    node.SetExternalName(FetchText(strings, displayId, nameFallback ? name : nullptr).c_str());
    // The order of the rows becomes the order of the inputs. UpdateKorvuMaterial reads inputs by
    // index, so inserting or moving a row of the root surface or the background shifts what it
    // reads.
    for (const InputRow& row : rows) {
        const BString text =
            row.displayId == 0
                ? BString(row.name)
                : FetchText(strings, row.displayId, (row.flags & kFallBackToName) ? row.name : nullptr);
        // The flags are set after the input exists, since CreateInput takes the names, type and
        // values but no flags.
        QEQuenfelInput* input = node.CreateInput(row.name, row.type, row.a, row.b, row.c, text.c_str());
        input->mEditorFlagA = (row.flags & kFlagA) != 0;
        input->mEditorFlagB = (row.flags & kFlagB) != 0;
        input->mUnitScaled = (row.flags & kUnitScaled) != 0;
    }
}

bool Linked(const QEQuenfelInput* input)
{
    // Either form of link counts: a node pointer, or a link index other than -1. A null input
    // counts as unlinked.
    return input != nullptr && (input->mLinkedNode != nullptr || input->mLinkIndex != -1);
}

// 1, 1, 1, 1, with the texture strength of an image node that `color` is linked to.
MEMaterialColor4 TextureColorFor(const QEQuenfelInput* color)
{
    // Looks one link deep: an image map behind another node is not found and the strength stays 1.
    // With an image map linked directly and a Texture_Strength of 0.5 the result is 1, 1, 1, 0.5.
    MEMaterialColor4 texture(1.0f, 1.0f, 1.0f, 1.0f);
    const QEQuenfelShaderNode* source = color ? color->mLinkedNode : nullptr;
    if (source != nullptr && std::strcmp(source->GetComponentName(), "image_map") == 0)
        if (const QEQuenfelInput* strength = source->InputByInternalName("Texture_Strength"))
            texture.a = strength->mValues[0];
    return texture;
}

// Leaves the alpha of `out` alone. The material keeps a term's strength there, so callers may set
// strength and colour in either order. The input must not be null.
void SetColor(MEMaterialColor4& out, const QEQuenfelInput* in)
{
    out.r = in->mValues[0];
    out.g = in->mValues[1];
    out.b = in->mValues[2];
}

// The two records of a root that renders through a hidden object record: the object record at
// `nodes`, whose "Color" takes `root`'s result and whose bump (and displacement, when asked)
// follow `root`'s links, then `root`'s own record.
SMP_node* MakeRootRecords(QEQuenfelShaderNode& root, SMP_node* nodes, float exponent, bool carryDisplacement)
{
    // The caller must give room for two records in a row, which is what NumContainedNodes
    // announces for the kinds that come through here.
    if (nodes == nullptr) {
        PB_CallAssert_(kQEQuenfelStdShaderNodesRootsSrc, __LINE__);
        return nullptr;
    }
    // Set before the steps that can fail, so the second record has its free function even when
    // this returns early.
    nodes[1].freeFn = QR_platform_free;
    // A temporary node that exists just to fill the first record; it is destroyed on return, also
    // on the early one. It needs no string table, as its display texts fall back to the internal
    // names.
    std::unique_ptr<QEQuenfelShaderNode_Object> object(new QEQuenfelShaderNode_Object(nullptr));
    object->mRenderWorld = root.mRenderWorld;
    // The object takes the root's record number before the root moves up by one. If the root was
    // numbered 0, the object gets 0 and the root 1.
    object->mFirstRecordIndex = root.mFirstRecordIndex;
    // Without a world the object has no shade function to take; this is reported and the records
    // are still made.
    if (root.mRenderWorld != nullptr)
        object->TakeShadeFunction(root.mRenderWorld);
    else
        PB_CallAssert_(kQEQuenfelStdShaderNodesRootsSrc, __LINE__);
    // Must come before the object's record is made, so that its "Color" link finds the root's
    // second record and not the object itself. The change stays on the node, so another call needs
    // the nodes numbered afresh.
    ++root.mFirstRecordIndex;
    if (QEQuenfelInput* color = object->InputByInternalName("Color"))
        color->mLinkedNode = &root;
    else
        PB_CallAssert_(kQEQuenfelStdShaderNodesRootsSrc, __LINE__);
    // "Bump" stands first so that a count of 1 leaves displacement out. The background has no
    // "Displacement" input, and asking for it would end in the assertion below.
    const char* const carried[] = {"Bump", "Displacement"};
    for (int i = 0; i < (carryDisplacement ? 2 : 1); ++i) {
        QEQuenfelInput* mine = root.InputByInternalName(carried[i]);
        QEQuenfelInput* theirs = object->InputByInternalName(carried[i]);
        if (mine == nullptr || theirs == nullptr) {
            PB_CallAssert_(kQEQuenfelStdShaderNodesRootsSrc, __LINE__);
            continue;
        }
        // Values are carried only with a link. The root surface's "Bump" starts at 1, which
        // unlinked would reach the object as a constant bump of 1; instead the object gets 0. With
        // a node linked, the 1 goes over as it is.
        theirs->mLinkedNode = mine->mLinkedNode;
        for (int k = 0; k < 3; ++k)
            theirs->mValues[k] = mine->mLinkedNode != nullptr ? mine->mValues[k] : 0.0f;
    }
    // The qualified name calls the base version. A virtual call would reach the override that
    // called this function and recurse without end.
    if (root.QEQuenfelShaderNode::MakeSMP_nodes(&nodes[1], exponent) == nullptr)
        return nullptr;
    // Made last, when its links, values and record number are all in place.
    object->MakeSMP_nodes(&nodes[0], exponent);
    return nodes;
}

// ---- Input tables ----

const InputRow kObjectInputs[] = {
    {"Color", 76, kSMPColor, 1, 1, 1, kFallBackToName},
    {"Opacity", 77, kSMPColor, 1, 1, 1, kFallBackToName},
    {"Bump", 78, kSMPValue, 0, 0, 10, kFallBackToName},
    {"Displacement", 79, kSMPValue, 0, 0, 10, kFallBackToName},
};

// No row here falls back to its name, so a string that cannot be fetched is reported and the
// display text is left empty.
const InputRow kSurfaceInputs[] = {
    {"Diffuse", 268, kSMPColor, 0.35f, 0.5f, 0.75f, 0}, {"Specular", 269, kSMPColor, 1, 1, 1, 0},
    {"Ambient", 270, kSMPColor, 0.1f, 0.1f, 0.1f, 0},   {"Translucence", 271, kSMPColor, 0, 0, 0, 0},
    {"Reflection", 272, kSMPColor, 0, 0, 0, 0},         {"Refraction", 273, kSMPColor, 0, 0, 0, 0},
};

// Colour and strength rows alternate, a pair for each term.
const InputRow kOV3SurfaceInputs[] = {
    {"Diffuse_Color", 275, kSMPColor, 0.35f, 0.5f, 0.75f, 0},
    {"Diffuse_Value", 276, kSMPValue, 1, 0, 10, 0},
    {"Specular_Color", 277, kSMPColor, 1, 1, 1, 0},
    {"Specular_Value", 278, kSMPValue, 1, 0, 10, 0},
    {"Ambient_Color", 279, kSMPColor, 0.1f, 0.1f, 0.1f, 0},
    {"Ambient_Value", 280, kSMPValue, 0.05f, 0, 10, 0},
    {"Translucence_Color", 281, kSMPColor, 0, 0, 0, 0},
    {"Translucence_Value", 282, kSMPValue, 1, 0, 10, 0},
    {"Reflection_Color", 283, kSMPColor, 0, 0, 0, 0},
    {"Reflection_Value", 284, kSMPValue, 0.1f, 0, 10, 0},
    {"Refraction_Color", 285, kSMPColor, 0, 0, 0, 0},
    {"Refraction_Value", 286, kSMPValue, 0.05f, 0, 10, 0},
};

// The root surface's inputs before "ToonID" (which takes the counter) and the three after the menu.
const InputRow kKorvuInputs[] = {
    {"Diffuse_Color", 423, kSMPColor, 0.35f, 0.5f, 0.75f, 0},
    {"Diffuse_Value", 424, kSMPValue, 1, 0, 10, 0},
    {"Highlight_Color", 425, kSMPColor, 1, 1, 1, 0},
    {"Highlight_Value", 426, kSMPValue, 1, 0, 10, 0},
    {"Roughness", 427, kSMPValue, 0.1f, 0, 10, 0},
    {"Ambient_Color", 428, kSMPColor, 0, 0, 0, 0},
    {"Ambient_Value", 429, kSMPValue, 0, 0, 10, 0},
    {"Transparency_Max", 430, kSMPValue, 0, 0, 1, 0},
    {"Transparency_Min", 431, kSMPValue, 0, 0, 1, 0},
    {"Transparency_Falloff", 432, kSMPValue, 0.6f, 0, 100, 0},
    {"Translucence_Color", 433, kSMPColor, 0, 0, 0, kFlagB},
    {"Translucence_Value", 434, kSMPValue, 0, 0, 10, kFlagB},
    {"Reflection_Color", 435, kSMPColor, 1, 1, 1, kFlagA | kFlagB},
    {"Reflection_Value", 436, kSMPValue, 1, 0, 10, kFlagB},
    {"Refraction_Color", 437, kSMPColor, 1, 1, 1, kFlagA | kFlagB},
    {"Refraction_Value", 438, kSMPValue, 1, 0, 10, kFlagB},
    {"Bump", 439, kSMPValue, 1, -10, 10, kFlagA | kFlagB | kUnitScaled},
    {"Displacement", 440, kSMPValue, 1, -10, 10, kFlagA | kFlagB | kUnitScaled},
    {"AlternateDiffuse", 441, kSMPColor, 1, 1, 1, kFlagA | kFlagB},
    {"AlternateSpecular", 442, kSMPColor, 1, 1, 1, kFlagA | kFlagB},
    {"ReflectionLiteMult", 443, kSMPBoolean, 0, 0, 1, kFlagB},
    {"ReflectionKdMult", 444, kSMPBoolean, 0, 0, 1, kFlagB},
    {"Gradient_Bump", 445, kSMPValue, 1, -1, 1, kFlagA | kFlagB},
    {"ShadowCatchOnly", 543, kSMPBoolean, 0, 0, 1, 0},
};
// Display id 0 marks the internal name as the text. The constructor adds these rows in its own
// loop, after the menu, so they end up as the last three inputs.
const InputRow kKorvuCustomOutputs[] = {
    {"Custom_output_1", 0, kSMPVector, 1, 1, 1, kFlagA | kFlagB},
    {"Custom_output_2", 0, kSMPVector, 1, 1, 1, kFlagA | kFlagB},
    {"Custom_output_3", 0, kSMPVector, 1, 1, 1, kFlagA | kFlagB},
};
// Index of each root surface input that UpdateKorvuMaterial reads.
enum KorvuInput {
    // These numbers are positions in kKorvuInputs and must be changed together with it.
    kDiffuseColor = 0,
    kDiffuseValue = 1,
    kHighlightColor = 2,
    kHighlightValue = 3,
    kRoughness = 4,
    kAmbientColor = 5,
    kAmbientValue = 6,
    kTransparencyMax = 7,
    kTransparencyMin = 8,
    kTransparencyFalloff = 9,
    // Skips 10 and 11, the two translucence rows, which the material update does not read.
    kReflectionColor = 12,
    kReflectionValue = 13,
    // Skips 14 and 15, the refraction rows; 17, displacement, is left out in the same way below.
    kBump = 16,
    kAlternateDiffuse = 18,
    kAlternateSpecular = 19,
    kReflectionLiteMult = 20,
    kReflectionKdMult = 21,
    kGradientBump = 22,
    // The full set the constructor makes: 24 table rows, "ToonID", "Normals_Forward",
    // "Gradient_Mode" and 3 custom outputs, 30 in all. Adding an input there means raising this
    // number.
    kKorvuInputCount = 30,
};

// The material update reads rows 0, 2, 3 and 4 by position, so new rows belong at the end.
const InputRow kBackgroundInputs[] = {
    {"Color", 417, kSMPColor, 0, 0, 0, 0},           {"Diffuse_Color", 418, kSMPColor, 0, 0, 0, 0},
    {"Highlight_Color", 419, kSMPColor, 0, 0, 0, 0}, {"Roughness", 420, kSMPValue, 0.1f, 0, 10, 0},
    {"Bump", 421, kSMPValue, 0, -10, 10, 0},
};

// "Diffuse" and "Specular" share the string ids of the surface kind's inputs. Those two and
// "ImageResolution" show their internal names when the string cannot be fetched; the other rows
// report it.
const InputRow kLightInputs[] = {
    {"Color", 411, kSMPColor, 1, 1, 1, 0},
    {"Intensity", 412, kSMPValue, 1, -10, 10, 0},
    {"AngleStart", 413, kSMPValue, 0, 0, 180, 0},
    {"AngleEnd", 414, kSMPValue, 90, 0, 180, 0},
    {"AngleExpo", 415, kSMPValue, 1, 0, 100, 0},
    {"Diffuse", 268, kSMPColor, 1, 1, 1, kFallBackToName},
    {"Specular", 269, kSMPColor, 1, 1, 1, kFallBackToName},
    {"ImageResolution", 542, kSMPInteger, 256, 128, 4096, kFallBackToName},
    {"ImageContrast", 564, kSMPValue, 3, 0.01f, 100, 0},
};

// The two depth cue distances and the volume step size are the inputs marked as unit scaled.
const InputRow kAtmosphereInputs[] = {
    {"DepthCue_On", 255, kSMPBoolean, 0, 0, 1, 0},
    {"Volume_On", 256, kSMPBoolean, 0, 0, 1, 0},
    {"DepthCue_Color", 257, kSMPColor, 0, 0, 0, 0},
    {"DepthCue_StartDistance", 258, kSMPValue, 300, 0, 1000, kUnitScaled},
    {"DepthCue_EndDistance", 259, kSMPValue, 1500, 0, 1000, kUnitScaled},
    {"Volume_Color", 260, kSMPColor, 1, 1, 1, 0},
    {"Volume_Density", 261, kSMPValue, 0.025f, 0, 1, 0},
    {"Volume_StepSize", 262, kSMPValue, 10, 0, 100, kUnitScaled},
    {"Volume_Noise", 263, kSMPValue, 0, 0, 1, 0},
};
}  // namespace

// Destructor, Create and Clone of a root kind without members of its own.
#define QE_ROOT_NODE_CREATE_CLONE(Suffix)                                            \
    QEQuenfelShaderNode_##Suffix::~QEQuenfelShaderNode_##Suffix() = default;         \
    QEQuenfelShaderNode* QEQuenfelShaderNode_##Suffix::Create(XMLStringRes* strings) \
    {                                                                                \
        return new QEQuenfelShaderNode_##Suffix(strings);                            \
    }                                                                                \
    QEQuenfelShaderNode* QEQuenfelShaderNode_##Suffix::Clone()                       \
    {                                                                                \
        auto* copy = new QEQuenfelShaderNode_##Suffix(mStringTable);                 \
        RewireNewNodeForClone(copy);                                                 \
        return copy;                                                                 \
    }

// ---- Object, surface, OV3 surface ----

QEQuenfelShaderNode_Object::QEQuenfelShaderNode_Object(XMLStringRes* strings)
{
    // The name fallback matters here: MakeRootRecords builds this kind with no string table each
    // time it runs, and without the fallback each text would be reported as missing.
    Build(*this, strings, "object", "Object", 75, true, kObjectInputs);
}

// Clone first builds a complete default node, then RewireNewNodeForClone carries this node's state
// over. The caller owns the node that Create or Clone returns.
QE_ROOT_NODE_CREATE_CLONE(Object)

QEQuenfelShaderNode_Surface::QEQuenfelShaderNode_Surface(XMLStringRes* strings)
{
    Build(*this, strings, "surface", "Surface", 267, false, kSurfaceInputs);
}

QE_ROOT_NODE_CREATE_CLONE(Surface)

QEQuenfelShaderNode_OV3_Surface::QEQuenfelShaderNode_OV3_Surface(XMLStringRes* strings)
{
    Build(*this, strings, "ov3surface", "OV3_Surface", 274, false, kOV3SurfaceInputs);
}

QE_ROOT_NODE_CREATE_CLONE(OV3_Surface)

// ---- The root surface ----

std::atomic<int32_t> QEQuenfelShaderNode_KorvuSurface::sNextToonId{1};

// The order of the steps fixes the input positions: the table rows take 0 to 23, "ToonID" 24,
// "Normals_Forward" 25, "Gradient_Mode" 26 and the custom outputs 27 to 29.
QEQuenfelShaderNode_KorvuSurface::QEQuenfelShaderNode_KorvuSurface(XMLStringRes* strings)
{
    Build(*this, strings, "korvu", "KorvuSurface", 422, false, kKorvuInputs);
    // fetch_add returns the value before the addition, so the first node gets 1 and the next 2.
    // Being atomic, it gives different numbers to nodes built on different threads at once.
    const int32_t toonId = sNextToonId.fetch_add(1);
    CreateInput("ToonID", kSMPInteger, float(toonId), 0, 32768, FetchText(strings, 553, nullptr).c_str());

    // Does not go through FetchText, which would put a fallback in place of a string the table
    // lacks. AddInput hands the input to the node.
    auto* forward = new QEQuenfelInput;
    forward->SetInternalName("Normals_Forward");
    // Kept without a table or a reader, emptied by a table that lacks the string.
    BString text("Normals_Forward");
    if (strings != nullptr)
        strings->GetStringRes(82, 560, text, true, true);
    forward->SetName(text.c_str());
    forward->mType = kSMPBoolean;
    forward->mValues[0] = 0;
    forward->mValues[1] = 0;
    forward->mValues[2] = 1;
    AddInput(forward);

    auto* mode = new QEQuenfelInput;
    mode->SetInternalName("Gradient_Mode");
    // This text and the menu entries are asked for without the node's own string table, so a null
    // `strings` changes nothing here.
    mode->SetName(XMLStringResGetLocStr(82, 603, "Gradient_Mode").c_str());
    mode->mType = kSMPMenu;
    mode->mValues[0] = 1;
    mode->mValues[1] = 0;
    mode->mValues[2] = 0;
    mode->mMenuEntries.Append(XMLStringResGetLocStr(58, 495, "Gradient Bump"));
    mode->mMenuEntries.Append(XMLStringResGetLocStr(58, 496, "Normal Map (tangent space)"));
    mode->mMenuEntries.Append(XMLStringResGetLocStr(58, 497, "Normal Map (object space)"));
    AddInput(mode);

    // The internal name doubles as display text, with no lookup. The loop sets both editor flags
    // itself and does not read the rows' flags, so a change to those in the table has no effect.
    for (const InputRow& row : kKorvuCustomOutputs) {
        QEQuenfelInput* input = CreateInput(row.name, row.type, row.a, row.b, row.c, row.name);
        input->mEditorFlagA = true;
        input->mEditorFlagB = true;
    }
    mInputsCollapsed = false;
    mShowPreview = true;
}

// A clone runs the constructor too, so cloning uses up a number of the ToonID counter.
QE_ROOT_NODE_CREATE_CLONE(KorvuSurface)

QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::DiffuseColorInput()
{
    // The role accessors look inputs up by name, not by position, so they still work on a node
    // whose inputs have moved, and give null for one that is gone.
    return InputByInternalName("Diffuse_Color");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::DiffuseValueInput()
{
    return InputByInternalName("Diffuse_Value");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::HighlightColorInput()
{
    return InputByInternalName("Highlight_Color");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::HighlightValueInput()
{
    return InputByInternalName("Highlight_Value");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::HighlightSizeInput()
{
    // The highlight size is the roughness itself; the material update stores its reciprocal as the
    // exponent, so a larger value here means a smaller exponent.
    return InputByInternalName("Roughness");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::AmbientColorInput()
{
    return InputByInternalName("Ambient_Color");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::AmbientValueInput()
{
    return InputByInternalName("Ambient_Value");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::TransparencyInput()
{
    // The plain transparency role is the maximum; the edge role below is the minimum.
    return InputByInternalName("Transparency_Max");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::TransparencyEdgeInput()
{
    return InputByInternalName("Transparency_Min");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::TransparencyFalloffInput()
{
    return InputByInternalName("Transparency_Falloff");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::ReflectionColorInput()
{
    return InputByInternalName("Reflection_Color");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::ReflectionValueInput()
{
    return InputByInternalName("Reflection_Value");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::BumpInput()
{
    // Answers "Bump" even when "Gradient_Bump" is linked, though the material's bump strength then
    // comes from the latter.
    return InputByInternalName("Bump");
}
QEQuenfelInput* QEQuenfelShaderNode_KorvuSurface::DisplacementInput()
{
    return InputByInternalName("Displacement");
}

SMP_node* QEQuenfelShaderNode_KorvuSurface::MakeSMP_nodes(SMP_node* nodes, float exponent)
{
    // Both links go to the hidden object record, bump and displacement.
    return MakeRootRecords(*this, nodes, exponent, true);
}

void QEQuenfelShaderNode_KorvuSurface::UpdateKorvuMaterial()
{
    MEMaterial* material = KorvuMaterial();
    if (material == nullptr)
        return;
    // A node that lost inputs (an edited file) leaves the material as it was.
    if (NumInputs() < kKorvuInputCount) {
        // The test comes before any lookup by position, because the results of Input are used
        // below without a null check. It asks for all 30 inputs although the highest position read
        // is 22.
        PB_CallAssert_(kQEQuenfelStdShaderNodesRootsSrc, __LINE__);
        return;
    }
    auto value = [this](int index) { return Input(index)->mValues[0]; };
    // A linked "AlternateDiffuse" replaces the diffuse strength by 1. With Diffuse_Value 0.8 the
    // material gets 0.8 unlinked and 1 linked. The highlight strength follows "AlternateSpecular"
    // in the same way.
    material->mKd.a = Linked(Input(kAlternateDiffuse)) ? 1.0f : value(kDiffuseValue);
    SetColor(material->mKd, Input(kDiffuseColor));
    material->mTextureColor = TextureColorFor(Input(kDiffuseColor));
    material->mKs.a = Linked(Input(kAlternateSpecular)) ? 1.0f : value(kHighlightValue);
    SetColor(material->mKs, Input(kHighlightColor));
    // A roughness of 0 would divide by zero, so the exponent keeps its former value. The starting
    // roughness of 0.1 gives an exponent of 10.
    if (value(kRoughness) != 0.0f)
        material->mNsExponent = 1.0f / value(kRoughness);
    SetColor(material->mKa, Input(kAmbientColor));
    material->mKa.a = value(kAmbientValue);
    // The maximum comes before the minimum in the inputs, so the named positions matter here: 8
    // goes to mTMin and 7 to mTMax.
    material->mTMin = value(kTransparencyMin);
    material->mTMax = value(kTransparencyMax);
    material->mTExpo = value(kTransparencyFalloff);
    SetColor(material->mReflectionColor, Input(kReflectionColor));
    material->mReflectionStrength = value(kReflectionValue);
    // A linked gradient bump takes precedence; otherwise the strength is that of the ordinary
    // bump, linked or not.
    material->mBumpStrength = Linked(Input(kGradientBump)) ? value(kGradientBump) : value(kBump);
    // Sets or clears a single flag and keeps the others, which the material may hold for other
    // uses.
    auto setBit = [material](uint32_t bit, bool on) {
        material->mMatFlags = on ? (material->mMatFlags | bit) : (material->mMatFlags & ~bit);
    };
    // The switches are stored as floats: 0 clears the flag, anything above 0 sets it.
    setBit(kMatReflectThruLights, value(kReflectionLiteMult) > 0.0f);
    setBit(kMatReflectThruKd, value(kReflectionKdMult) > 0.0f);
}

// ---- Background ----

QEQuenfelShaderNode_Background::QEQuenfelShaderNode_Background(XMLStringRes* strings)
{
    Build(*this, strings, "background", "Background", 416, false, kBackgroundInputs);
    mInputsCollapsed = false;
    mShowPreview = true;
}

QE_ROOT_NODE_CREATE_CLONE(Background)

QEQuenfelInput* QEQuenfelShaderNode_Background::DiffuseColorInput()
{
    return InputByInternalName("Diffuse_Color");
}
QEQuenfelInput* QEQuenfelShaderNode_Background::HighlightColorInput()
{
    return InputByInternalName("Highlight_Color");
}
QEQuenfelInput* QEQuenfelShaderNode_Background::HighlightSizeInput()
{
    return InputByInternalName("Roughness");
}
QEQuenfelInput* QEQuenfelShaderNode_Background::AmbientColorInput()
{
    return InputByInternalName("Color");
}
QEQuenfelInput* QEQuenfelShaderNode_Background::BumpInput()
{
    return InputByInternalName("Bump");
}

SMP_node* QEQuenfelShaderNode_Background::MakeSMP_nodes(SMP_node* nodes, float exponent)
{
    // Passes false because this kind has no displacement input to carry over.
    return MakeRootRecords(*this, nodes, exponent, false);
}

void QEQuenfelShaderNode_Background::UpdateKorvuMaterial()
{
    MEMaterial* material = KorvuMaterial();
    if (material == nullptr)
        return;
    // Five is the whole of kBackgroundInputs, and position 4 is read below.
    if (NumInputs() < 5) {
        PB_CallAssert_(kQEQuenfelStdShaderNodesRootsSrc, __LINE__);
        return;
    }
    // "Color" supplies the ambient and the diffuse colour alike, and its link decides the texture
    // strength. All three strengths are fixed at 1, as this kind has no inputs for them.
    const QEQuenfelInput* color = Input(0);
    material->mKa.a = 1.0f;
    SetColor(material->mKa, color);
    material->mTextureColor = TextureColorFor(color);
    material->mKd.a = 1.0f;
    SetColor(material->mKd, color);
    material->mKs.a = 1.0f;
    SetColor(material->mKs, Input(2));
    const float roughness = Input(3)->mValues[0];
    // As for the root surface, a roughness of 0 leaves the exponent alone.
    if (roughness != 0.0f)
        material->mNsExponent = 1.0f / roughness;
    material->mBumpStrength = Input(4)->mValues[0];
}

// ---- Light ----

QEQuenfelShaderNode_Light::QEQuenfelShaderNode_Light(XMLStringRes* strings) : mLight(nullptr)
{
    // A new node belongs to no light; mLight stays null until it is set from outside the
    // constructor.
    Build(*this, strings, "light", "Light", 410, false, kLightInputs);
}

QEQuenfelShaderNode_Light::~QEQuenfelShaderNode_Light() = default;

QEQuenfelShaderNode* QEQuenfelShaderNode_Light::Create(XMLStringRes* strings)
{
    return new QEQuenfelShaderNode_Light(strings);
}

QEQuenfelShaderNode* QEQuenfelShaderNode_Light::Clone()
{
    // Written out, not taken from the macro, because the macro's Clone knows nothing of mLight,
    // and the copy would be left with the constructor's null.
    auto* copy = new QEQuenfelShaderNode_Light(mStringTable);
    RewireNewNodeForClone(copy);
    // Copies the pointer alone: both nodes then refer to the same light, and neither destroys it.
    copy->mLight = mLight;
    return copy;
}

QEQuenfelInput* QEQuenfelShaderNode_Light::AmbientColorInput()
{
    // A light has no ambient term of its own; its colour and intensity answer for the ambient
    // colour and value.
    return InputByInternalName("Color");
}
QEQuenfelInput* QEQuenfelShaderNode_Light::AmbientValueInput()
{
    return InputByInternalName("Intensity");
}

// ---- Atmosphere ----

QEQuenfelShaderNode_Atmosphere::QEQuenfelShaderNode_Atmosphere(XMLStringRes* strings)
{
    Build(*this, strings, "atmosphere", "Atmosphere", 254, false, kAtmosphereInputs);
}

QE_ROOT_NODE_CREATE_CLONE(Atmosphere)

QEQuenfelInput* QEQuenfelShaderNode_Atmosphere::HighlightColorInput()
{
    // The atmosphere's two colours are told apart by role: highlight stands for depth cueing,
    // ambient for the volume.
    return InputByInternalName("DepthCue_Color");
}
QEQuenfelInput* QEQuenfelShaderNode_Atmosphere::AmbientColorInput()
{
    return InputByInternalName("Volume_Color");
}
