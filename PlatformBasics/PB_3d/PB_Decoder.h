// The primitive decoders of the render context: per render mode one unclipped decoder and one
// that cuts at the near plane, each reading the context's work arrays, assembling polygons,
// triangles, quads, strips and fans, culling back faces and handing polygons, lines and points
// to its scanners. Every decoder borrows its context, its scanners and the arrays it copies in
// with Update; none owns anything, and none allocates while drawing.
//
//   Render call (context) -> Decoder_Base compound operation (assembly, culling, index advance)
//     -> DecodePolygon_ (unclipped: the mode's scan) or DecodePolygon (clipped: fast path, or
//        ClipPolygon then the mode's scan of the cut polygon)
//
// The context's normal and texture index pointers move through a compound primitive with it
// and are restored before it returns.
#pragma once

#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>

class CPB_Context3d;
class CPB_LineScanner;
class CPB_Scanner;

class Decoder_Base {
public:
    virtual ~Decoder_Base() = default;
    virtual void SetColor(CPB_Point3d*) {}
    // One polygon: 1 when handed on (clipped family: also when wholly nearer than the clip
    // depth), 0 when culled or clipped away.
    virtual int DecodePolygon(const unsigned* indices, unsigned count, CPB_Point3d* colour) = 0;
    // The compound primitives, assembled and culled as each family does (Assemble).
    virtual void DecodeTriangles(const unsigned* indices, unsigned count, CPB_Point3d* colour);
    virtual void DecodeQuads(const unsigned* indices, unsigned count, CPB_Point3d* colour);
    virtual void DecodeTriStrip(const unsigned* indices, unsigned count, CPB_Point3d* colour);
    virtual void DecodeTriFan(const unsigned* indices, unsigned count, CPB_Point3d* colour);
    virtual void DecodeQuadStrip(const unsigned* indices, unsigned count, CPB_Point3d* colour);

    // Refreshes the copies from the context (null: the one stored before; with neither, nothing).
    // 0 copies everything and clears the polygon normal cursor; 1 only the two culling fields;
    // 2 the projection offset, texture coordinates and environment lighting, clearing the cursor.
    void Update(CPB_Context3d* context, unsigned what);
    // The strict facing test of projected vertices a, b, c against `direction`; true with culling
    // off.
    bool Faces(unsigned a, unsigned b, unsigned c, uint32_t direction) const;

    CPB_Point3d mProjectOffset{};
    CPB_Point3d* mColors{};       // borrows: the caller's vertex colours, may be null
    CPB_Point3d* mProjected{};    // borrows: screen x, y and 1/z per vertex
    CPB_Point3d* mLitColors{};    // borrows: by normal index (vertex index without one)
    CPB_Point3d* mPolyNormals{};  // borrows: one normal per primitive, may be null
    CPB_Point3d* mTransformed{};  // borrows: eye-space positions
    CPB_Point2d* mTexCoords{};    // borrows
    CPB_Point2d* mEnvCoords{};    // borrows
    CPB_Point3d* mPolyNormal{};   // cursor into mPolyNormals
    uint32_t mDrawBackFaces{0};
    uint32_t mBackFaceDirection{0};
    CPB_Context3d* mContext{};  // borrows: the owner
    uint32_t mFixedValue{0};
    uint8_t mPerPrimitiveColor{1};
    uint8_t mEnvLighting{0};
    float mEnvLightStrength{1.0f};
    uint8_t mUseFixedValue{0};  // the pick pair hands mFixedValue instead of a colour

protected:
    // Draws one assembled polygon: DecodePolygon_ (unclipped) or DecodePolygon (clipped).
    virtual int DrawAssembled(const unsigned* indices, unsigned count, CPB_Point3d* colour) = 0;
    // The compound primitives on top of DrawAssembled, with the culling of each family.
    void Assemble(int kind, const unsigned* indices, unsigned count, CPB_Point3d* colour);
    // The colour of a call: the given one, else the context's diffuse colour.
    CPB_Point3d* ColourOf(CPB_Point3d* colour) const;

    bool mClippedFamily{false};
};

// The unclipped family: a line scanner and the mode's polygon scanner.
class Decoder : public Decoder_Base {
public:
    int DecodePolygon(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
    // One polygon of the mode without a back-face test.
    virtual int DecodePolygon_(const unsigned*, unsigned, CPB_Point3d*) { return 0; }
    virtual void DecodePointCloud(const unsigned* indices, unsigned count, CPB_Point3d* colour);
    virtual void DecodeLineStrip(const unsigned* indices, unsigned count, CPB_Point3d* colour,
                                 unsigned char strip);

    CPB_LineScanner* mLineScanner{};  // borrows
    CPB_Scanner* mScanner{};          // borrows; null for the line-only modes
    CPB_Scanner* mScanner2{};         // borrows: the RGB texture scanner of the texture pair

protected:
    int DrawAssembled(const unsigned* indices, unsigned count, CPB_Point3d* colour) override
    {
        return DecodePolygon_(indices, count, colour);
    }
};

// The near-plane family: as Decoder, with the clipped polygon's index lists.
class DecoderClipped : public Decoder_Base {
public:
    enum : unsigned { kMaxClipped = 512, kMaxNewVertices = 4 };
    // Attributes ClipPolygon interpolates.
    enum : unsigned { kClipPosition = 1, kClipColour = 2, kClipIntensity = 4, kClipTexture = 8 };

    DecoderClipped() { mClippedFamily = true; }
    int DecodePolygon(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
    virtual void DecodePointCloud(const unsigned* indices, unsigned count, CPB_Point3d* colour);
    virtual void DecodeLineStrip(const unsigned* indices, unsigned count, CPB_Point3d* colour,
                                 unsigned char strip);

    // Cuts the polygon at z = clip depth keeping the far side, writing new vertices past the
    // context's counts; the corner count k >= 3, -1 when fewer remain (or the cut would need
    // more than kMaxNewVertices new vertices or 511 corners), -2 when it faces away.
    int ClipPolygon(const unsigned* indices, unsigned count, unsigned flags);

    CPB_LineScanner* mLineScanner{};  // borrows
    CPB_Scanner* mScanner{};          // borrows
    CPB_Scanner* mScanner2{};         // borrows
    Decoder* mTwin{};                 // borrows: the unclipped decoder of the pair (fast path)
    unsigned mClipVertices[kMaxClipped]{};
    unsigned mClipTexture[kMaxClipped]{};
    unsigned mClipNormals[kMaxClipped]{};

protected:
    int DrawAssembled(const unsigned* indices, unsigned count, CPB_Point3d* colour) override
    {
        return DecodePolygon(indices, count, colour);
    }
    // The cheap cases of 3 and 4 vertices: 1 wholly nearer (nothing drawn), 0 wholly beyond and
    // facing away, 2 wholly beyond and drawn by the twin; -1 when the polygon must be clipped.
    int FastPath(const unsigned* indices, unsigned count, CPB_Point3d* colour);
    // The mode's preparation, clip flags and scan of the cut polygon.
    virtual void Prepare(const unsigned*, unsigned, CPB_Point3d*) {}
    virtual unsigned ClipFlags() const { return kClipPosition; }
    virtual void ScanClipped(unsigned, CPB_Point3d*) {}
    // False (draw nothing, return 0) when the mode cannot draw at all (no colour table).
    virtual bool Ready(CPB_Point3d*) { return true; }
};

class DecoderG : public Decoder {
public:
    int DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
};
class DecoderI : public Decoder {
public:
    int DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
};
class DecoderF : public Decoder {
public:
    int DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
};
class DecoderS : public Decoder {
public:
    int DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
};
class DecoderT : public Decoder {
public:
    int DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
};
class DecoderW : public Decoder {
public:
    int DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
};
class DecoderP : public Decoder {
public:
    int DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
};
class DecoderE : public Decoder {
public:
    void SetColor(CPB_Point3d* colour) override;
    int DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
};
class DecoderET : public Decoder {
public:
    void SetColor(CPB_Point3d* colour) override;
    int DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
};

class DecoderGC : public DecoderClipped {
protected:
    void Prepare(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
    unsigned ClipFlags() const override { return kClipPosition | kClipColour; }
    void ScanClipped(unsigned k, CPB_Point3d* colour) override;
};
class DecoderIC : public DecoderClipped {
protected:
    bool Ready(CPB_Point3d* colour) override;
    void Prepare(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
    unsigned ClipFlags() const override { return kClipPosition | kClipIntensity; }
    void ScanClipped(unsigned k, CPB_Point3d* colour) override;
};
class DecoderSC : public DecoderIC {
protected:
    bool Ready(CPB_Point3d*) override { return true; }
    void Prepare(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
    void ScanClipped(unsigned k, CPB_Point3d* colour) override;
};
class DecoderFC : public DecoderClipped {
protected:
    void Prepare(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
    void ScanClipped(unsigned k, CPB_Point3d* colour) override;
    uint32_t mValue{0};
};
class DecoderTC : public DecoderClipped {
protected:
    void Prepare(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
    unsigned ClipFlags() const override;
    void ScanClipped(unsigned k, CPB_Point3d* colour) override;
};
class DecoderWC : public DecoderClipped {
public:
    int DecodePolygon(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;

protected:
    void Prepare(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
    unsigned ClipFlags() const override { return kClipPosition | kClipColour; }
    void ScanClipped(unsigned k, CPB_Point3d* colour) override;
};
class DecoderPC : public DecoderClipped {
public:
    int DecodePolygon(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
};
class DecoderEC : public DecoderClipped {
public:
    void SetColor(CPB_Point3d* colour) override;

protected:
    // The environment indices of the cut polygon: the output normal indices, or null (vertex
    // indices) after the reflection pass that environment lighting runs.
    const unsigned* ClippedEnvIndices(unsigned k);
    void Prepare(const unsigned* indices, unsigned count, CPB_Point3d* colour) override;
    unsigned ClipFlags() const override { return kClipPosition | kClipIntensity; }
    void ScanClipped(unsigned k, CPB_Point3d* colour) override;
};
class DecoderETC : public DecoderEC {
protected:
    unsigned ClipFlags() const override { return kClipPosition | kClipIntensity | kClipTexture; }
    void ScanClipped(unsigned k, CPB_Point3d* colour) override;
};

class CPB_ScannerIntensity;
// The material colour table of a colour (4096 r + 64 g + b as its key, the current table reused
// when the key matches) with its ramps given to the intensity scanner; false without one.
bool PB_UseColourTable(CPB_Context3d* context, CPB_ScannerIntensity& scanner, CPB_Point3d* colour);
// The flat colour of mode 3 for a bucket depth: channels trunc(c x 65536) >> 8 clamped to
// 0..255, packed 5-5-5 at 16 bits, 0x00RRGGBB at 32, red alone at 8, 0 otherwise.
uint32_t PB_PackFlatColour(const CPB_Point3d& colour, int depth);
// The three sketch tones (dark, base, light) of a colour for a bucket depth.
void SelectSketchColors(CPB_Point3d* colour, unsigned& tone0, unsigned& tone1, unsigned& tone2,
                        unsigned depth);
// Environment coordinates from the reflection of the eye about each listed vertex's normal, once
// per vertex and normal index between two vertex transforms; written at the vertex index.
void LightEnvTriangles(CPB_Context3d* context, const unsigned* indices, const unsigned* normalIndices,
                       unsigned count, float strength);
