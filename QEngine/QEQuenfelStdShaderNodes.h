// The standard node kinds of the material graph: lighting, 3D and 2D textures, variables, math and
// colour. Each class adds no data: its constructor builds the node from the kind's row of the
// construction table (QEQuenfelStdShaderNodes_Tables.cpp); the node borrows its string table.
// The root kinds (object, surfaces, root surface, background, light, atmosphere) are built by
// QEQuenfelStdShaderNodes_Roots.cpp.
#pragma once

#include "QEngine/QEPluginShaderNode.h"
#include "QEngine/QEQuenfelShaderNode.h"

#include <atomic>
#include <cstdint>

class QELight;

// Members of every standard kind: the constructor builds the node with the string table (null
// allowed); Create allocates one (the registry's create function); Clone builds a fresh node with
// the same string table and carries this node's names, editor data and inputs over to it.
#define QE_STD_SHADER_NODE_MEMBERS(Suffix)                            \
public:                                                               \
    explicit QEQuenfelShaderNode_##Suffix(XMLStringRes* stringTable); \
    ~QEQuenfelShaderNode_##Suffix() override;                         \
    static QEQuenfelShaderNode* Create(XMLStringRes* stringTable);    \
    QEQuenfelShaderNode* Clone() override;

// ---- Lighting: diffuse and specular terms ----
class QEQuenfelShaderNode_Diffuse : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Diffuse)
};
class QEQuenfelShaderNode_Clay : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Clay)
};
class QEQuenfelShaderNode_ProbeLight : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(ProbeLight)
};
class QEQuenfelShaderNode_Toon : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Toon)
};
class QEQuenfelShaderNode_Anisotropic : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Anisotropic)
};
class QEQuenfelShaderNode_Phong : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Phong)
};
class QEQuenfelShaderNode_Glossy : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Glossy)
};
class QEQuenfelShaderNode_Blinn : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Blinn)
};
class QEQuenfelShaderNode_Specular : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Specular)
};

// ---- Lighting: skin, velvet, hair and scattering ----
class QEQuenfelShaderNode_Skin : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Skin)
};
class QEQuenfelShaderNode_Velvet : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Velvet)
};
class QEQuenfelShaderNode_Hair : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Hair)
};
class QEQuenfelShaderNode_FastScatter : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(FastScatter)
};
class QEQuenfelShaderNode_Scatter : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Scatter)
};

// ---- Lighting: ray-traced and environment ----
class QEQuenfelShaderNode_Reflect : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Reflect)
};
class QEQuenfelShaderNode_Refract : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Refract)
};
class QEQuenfelShaderNode_RaytraceFresnel : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(RaytraceFresnel)
};
class QEQuenfelShaderNode_AmbientOcclusion : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(AmbientOcclusion)
};
class QEQuenfelShaderNode_Gather : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Gather)
};
class QEQuenfelShaderNode_Sphere_Map : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Sphere_Map)
};

// ---- 3D textures: noise and patterns ----
class QEQuenfelShaderNode_Noise : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Noise)
};
class QEQuenfelShaderNode_fBm : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(fBm)
};
class QEQuenfelShaderNode_Turbulence : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Turbulence)
};
class QEQuenfelShaderNode_Fractal_Sum : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Fractal_Sum)
};
class QEQuenfelShaderNode_Cellular : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Cellular)
};
class QEQuenfelShaderNode_Clouds : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Clouds)
};
class QEQuenfelShaderNode_Spots : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Spots)
};
class QEQuenfelShaderNode_Marble : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Marble)
};
class QEQuenfelShaderNode_Granite : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Granite)
};
class QEQuenfelShaderNode_Wood : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Wood)
};
class QEQuenfelShaderNode_Wave3D : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Wave3D)
};

// ---- Variables of the shading state ----
class QEQuenfelShaderNode_N : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(N)
};
class QEQuenfelShaderNode_P : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(P)
};
class QEQuenfelShaderNode_Frame_Number : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Frame_Number)
};
class QEQuenfelShaderNode_u_Texture_Coordinate : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(u_Texture_Coordinate)
};
class QEQuenfelShaderNode_v_Texture_Coordinate : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(v_Texture_Coordinate)
};
class QEQuenfelShaderNode_Du : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Du)
};
class QEQuenfelShaderNode_Dv : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Dv)
};
class QEQuenfelShaderNode_dPdu : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(dPdu)
};
class QEQuenfelShaderNode_dPdv : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(dPdv)
};
class QEQuenfelShaderNode_dNdu : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(dNdu)
};
class QEQuenfelShaderNode_dNdv : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(dNdv)
};

// ---- Math and colour; Gamma and Posterize are complete but never registered ----
class QEQuenfelShaderNode_Blender : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Blender)
};
class QEQuenfelShaderNode_Edge_Blend : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Edge_Blend)
};
class QEQuenfelShaderNode_Comp : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Comp)
};
class QEQuenfelShaderNode_Math_Functions : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Math_Functions)
};
class QEQuenfelShaderNode_Color_Math : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Color_Math)
};
class QEQuenfelShaderNode_User_Defined : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(User_Defined)
};
class QEQuenfelShaderNode_Simple_Color : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Simple_Color)
};
class QEQuenfelShaderNode_ColorRamp : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(ColorRamp)
};
class QEQuenfelShaderNode_HSV : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(HSV)
};
class QEQuenfelShaderNode_Gamma : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Gamma)
};
class QEQuenfelShaderNode_Posterize : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Posterize)
};

// ---- 2D textures ----
class QEQuenfelShaderNode_Image_Map : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Image_Map)
    // The input named "Image_Source": the image file's path and the map's renderer texture index.
    QEQuenfelInput* ImageSourceInput() override;
};
class QEQuenfelShaderNode_Brick : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Brick)
};
class QEQuenfelShaderNode_Tile : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Tile)
};
class QEQuenfelShaderNode_Weave : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Weave)
};
class QEQuenfelShaderNode_Wave2D : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Wave2D)
};

// ---- Root kinds: node 0 of a material's graph ----
// Role accessors not declared here answer none, as the base's do.

// The material root as the renderer evaluates it first: colour, opacity, bump, displacement.
// Without a string table every display text is the internal name.
class QEQuenfelShaderNode_Object : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Object)
};

// Six colours: diffuse, specular, ambient, translucence, reflection, refraction.
class QEQuenfelShaderNode_Surface : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Surface)
};

// A colour and a strength for each of the surface's six terms.
class QEQuenfelShaderNode_OV3_Surface : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(OV3_Surface)
};

// The root of an ordinary material: the surface properties beside the material's legacy values,
// which UpdateKorvuMaterial writes. Renders as a hidden object record followed by its own.
class QEQuenfelShaderNode_KorvuSurface : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(KorvuSurface)
    // Numbers the nodes of this kind for the process ("ToonID"), from 1; never reset or saved.
    static std::atomic<int32_t> sNextToonId;

    QEQuenfelInput* DiffuseColorInput() override;
    QEQuenfelInput* DiffuseValueInput() override;
    QEQuenfelInput* HighlightColorInput() override;
    QEQuenfelInput* HighlightValueInput() override;
    QEQuenfelInput* HighlightSizeInput() override;
    QEQuenfelInput* AmbientColorInput() override;
    QEQuenfelInput* AmbientValueInput() override;
    QEQuenfelInput* TransparencyInput() override;
    QEQuenfelInput* TransparencyEdgeInput() override;
    QEQuenfelInput* TransparencyFalloffInput() override;
    QEQuenfelInput* ReflectionColorInput() override;
    QEQuenfelInput* ReflectionValueInput() override;
    QEQuenfelInput* BumpInput() override;
    QEQuenfelInput* DisplacementInput() override;
    // Fills the hidden object record at `nodes` and this node's own record after it; links to this
    // node then resolve to the second. Null when `nodes` is null or an allocation fails.
    SMP_node* MakeSMP_nodes(SMP_node* nodes, float exponent) override;
    int NumContainedNodes() override { return 2; }
    // Writes the inputs into the legacy values of the graph's material; nothing without one.
    void UpdateKorvuMaterial() override;
};

// The root of the scene background's material; renders like the root surface, carrying only its
// bump over to the hidden object record.
class QEQuenfelShaderNode_Background : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Background)
    QEQuenfelInput* DiffuseColorInput() override;
    QEQuenfelInput* HighlightColorInput() override;
    QEQuenfelInput* HighlightSizeInput() override;
    QEQuenfelInput* AmbientColorInput() override;
    QEQuenfelInput* BumpInput() override;
    SMP_node* MakeSMP_nodes(SMP_node* nodes, float exponent) override;
    int NumContainedNodes() override { return 2; }
    void UpdateKorvuMaterial() override;
};

// The root of a light's material: colour, intensity, angles and the image-based light's image.
// Its clone carries the same light.
class QEQuenfelShaderNode_Light : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Light)
    QEQuenfelInput* AmbientColorInput() override;
    QEQuenfelInput* AmbientValueInput() override;

    QELight* mLight;  // borrows: the scene light whose material holds the node; null when none
};

// The root of the atmosphere's material: depth cueing and volume fog.
class QEQuenfelShaderNode_Atmosphere : public QEQuenfelShaderNode {
    QE_STD_SHADER_NODE_MEMBERS(Atmosphere)
    QEQuenfelInput* HighlightColorInput() override;
    QEQuenfelInput* AmbientColorInput() override;
};

// The create function of a registered kind of this catalogue; null for any other kind, and for
// "gamma" and "posterize", which are never registered.
QEShaderNodeCreateFunc QEStdShaderNodeCreateFunc(const char* kind);
