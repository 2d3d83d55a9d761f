// The construction table of the standard node kinds: per kind its names and inputs, per input its
// type, three stored values, flags, menu entries and how each display text is fetched. Constant
// data, read by QEBuildStdShaderNode; nothing here is owned or changed at run time.
#pragma once

#include "QEngine/QEQuenfelShaderNode.h"

#include <cstdint>
#include <memory>

class XMLStringRes;

// Every class of the catalogue, in table order.
// clang-format off
#define QE_STD_SHADER_NODE_KINDS(X) \
    X(Diffuse)                      \
    X(Clay)                         \
    X(ProbeLight)                   \
    X(Toon)                         \
    X(Anisotropic)                  \
    X(Phong)                        \
    X(Glossy)                       \
    X(Blinn)                        \
    X(Specular)                     \
    X(Skin)                         \
    X(Velvet)                       \
    X(Hair)                         \
    X(FastScatter)                  \
    X(Scatter)                      \
    X(Reflect)                      \
    X(Refract)                      \
    X(RaytraceFresnel)              \
    X(AmbientOcclusion)             \
    X(Gather)                       \
    X(Sphere_Map)                   \
    X(Noise)                        \
    X(fBm)                          \
    X(Turbulence)                   \
    X(Fractal_Sum)                  \
    X(Cellular)                     \
    X(Clouds)                       \
    X(Spots)                        \
    X(Marble)                       \
    X(Granite)                      \
    X(Wood)                         \
    X(Wave3D)                       \
    X(N)                            \
    X(P)                            \
    X(Frame_Number)                 \
    X(u_Texture_Coordinate)         \
    X(v_Texture_Coordinate)         \
    X(Du)                           \
    X(Dv)                           \
    X(dPdu)                         \
    X(dPdv)                         \
    X(dNdu)                         \
    X(dNdv)                         \
    X(Blender)                      \
    X(Edge_Blend)                   \
    X(Comp)                         \
    X(Math_Functions)               \
    X(Color_Math)                   \
    X(User_Defined)                 \
    X(Simple_Color)                 \
    X(ColorRamp)                    \
    X(HSV)                          \
    X(Gamma)                        \
    X(Posterize)                    \
    X(Image_Map)                    \
    X(Brick)                        \
    X(Tile)                         \
    X(Weave)                        \
    X(Wave2D)
// clang-format on

enum QEStdShaderKind : int {
#define QE_STD_KIND_ENUM(Suffix) kQEStd_##Suffix,
    QE_STD_SHADER_NODE_KINDS(QE_STD_KIND_ENUM)
#undef QE_STD_KIND_ENUM
        kQEStdKindCount
};

// How one display text is made.
enum class QEStdTextRule : uint8_t {
    kNoText,             // starts empty and is fetched into; no table or a failed fetch leaves it empty
    kStartingText,       // starts as `text` and is fetched into: kept without a table or without a
                         // reader, emptied when the table lacks the string
    kFallbackText,       // `text` when there is no table or the fetch fails in any way
    kFallbackWithTable,  // `text` when a present table fails the fetch; empty without a table
    kFixedText,          // `text` as it stands, no fetch
};

// One display text: string (major, minor) of the node's string table, fetched with line-break and
// tab escapes on, under `rule`; `asserts`: a failed fetch (or no table) calls PB_CallAssert_.
struct QEStdText {
    int32_t major;
    int32_t minor;
    QEStdTextRule rule;
    const char* text;  // starting, fallback or fixed text; null for kNoText
    bool asserts;
};

enum : uint8_t {
    kQEStdEditorFlagA = 1,
    kQEStdEditorFlagB = 2,
    kQEStdUnitScaled = 4,  // the input holds a length
};

struct QEStdInputRow {
    const char* name;  // internal name, stored in scene files
    QEStdText display;
    QEStdText suffix;  // appended directly to the display text; major 0: none
    SMP_InputType type;
    float a, b, c;  // stored values
    const QEStdText* menu;
    int32_t menuCount;
    uint8_t flags;
};

struct QEStdKindRow {
    const char* kind;         // registry kind and renderer component name
    const char* defaultName;  // internal name of a new node
    QEStdText display;
    const QEStdInputRow* inputs;
    int32_t inputCount;
    bool registered;  // false: no registry entry, nothing in the system creates it
};

// The rows in QEStdShaderKind order.
const QEStdKindRow* QEStdKindRows(int* count);

// Builds `node` from the kind's row, in the order the kinds build themselves: string table, component
// name, internal name, display name, then each input (names, type, values, menu entries, flags)
// appended last. An allocation failure propagates; inputs already added belong to the node.
void QEBuildStdShaderNode(QEQuenfelShaderNode& node, XMLStringRes* stringTable, QEStdShaderKind kind);

// Constructor, destructor, Create and Clone of one catalogue class.
#define QE_DEFINE_STD_SHADER_NODE(Suffix)                                                                   \
    QEQuenfelShaderNode_##Suffix::QEQuenfelShaderNode_##Suffix(XMLStringRes* stringTable)                   \
    {                                                                                                       \
        QEBuildStdShaderNode(*this, stringTable, kQEStd_##Suffix);                                          \
    }                                                                                                       \
    QEQuenfelShaderNode_##Suffix::~QEQuenfelShaderNode_##Suffix() = default;                                \
    QEQuenfelShaderNode* QEQuenfelShaderNode_##Suffix::Create(XMLStringRes* stringTable)                    \
    {                                                                                                       \
        return new QEQuenfelShaderNode_##Suffix(stringTable);                                               \
    }                                                                                                       \
    QEQuenfelShaderNode* QEQuenfelShaderNode_##Suffix::Clone()                                              \
    {                                                                                                       \
        std::unique_ptr<QEQuenfelShaderNode_##Suffix> copy(new QEQuenfelShaderNode_##Suffix(mStringTable)); \
        RewireNewNodeForClone(copy.get());                                                                  \
        return copy.release();                                                                              \
    }
