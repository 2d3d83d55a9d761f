// The primitive decoders of the render context: per render mode one unclipped decoder and one
// that cuts at the near plane, each reading the context's work arrays and handing polygons, lines
// and points to its scanners. Every decoder borrows its context, its scanners and the arrays it
// copies in with Update; none owns anything.
//
// This is the decoders' state and refresh; their assembly and drawing come with the draw calls,
// so the Decode operations draw nothing yet and answer 0.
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
    virtual int DecodePolygon(const unsigned* indices, unsigned count, CPB_Point3d* colour) = 0;
    virtual void DecodeTriangles(const unsigned* indices, unsigned count, CPB_Point3d* colour) = 0;
    virtual void DecodeQuads(const unsigned* indices, unsigned count, CPB_Point3d* colour) = 0;
    virtual void DecodeTriStrip(const unsigned* indices, unsigned count, CPB_Point3d* colour) = 0;
    virtual void DecodeTriFan(const unsigned* indices, unsigned count, CPB_Point3d* colour) = 0;
    virtual void DecodeQuadStrip(const unsigned* indices, unsigned count, CPB_Point3d* colour) = 0;

    // Refreshes the copies from the context (null: the one stored before; with neither, nothing).
    // 0 copies everything and clears the polygon normal cursor; 1 only the two culling fields;
    // 2 the projection offset, texture coordinates and environment lighting, clearing the cursor.
    void Update(CPB_Context3d* context, unsigned what);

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
};

// The unclipped family: a line scanner and the mode's polygon scanner.
class Decoder : public Decoder_Base {
public:
    int DecodePolygon(const unsigned*, unsigned, CPB_Point3d*) override { return 0; }
    void DecodeTriangles(const unsigned*, unsigned, CPB_Point3d*) override {}
    void DecodeQuads(const unsigned*, unsigned, CPB_Point3d*) override {}
    void DecodeTriStrip(const unsigned*, unsigned, CPB_Point3d*) override {}
    void DecodeTriFan(const unsigned*, unsigned, CPB_Point3d*) override {}
    void DecodeQuadStrip(const unsigned*, unsigned, CPB_Point3d*) override {}
    virtual int DecodePolygon_(const unsigned*, unsigned, CPB_Point3d*) { return 0; }
    virtual void DecodePointCloud(const unsigned*, unsigned, CPB_Point3d*) {}
    virtual void DecodeLineStrip(const unsigned*, unsigned, CPB_Point3d*, unsigned char) {}

    CPB_LineScanner* mLineScanner{};  // borrows
    CPB_Scanner* mScanner{};          // borrows; null for the line-only modes
    CPB_Scanner* mScanner2{};         // borrows: the RGB texture scanner of the texture pair
};

// The near-plane family: as Decoder, with the clipped polygon's index lists.
class DecoderClipped : public Decoder_Base {
public:
    enum : unsigned { kMaxClipped = 512 };
    int DecodePolygon(const unsigned*, unsigned, CPB_Point3d*) override { return 0; }
    void DecodeTriangles(const unsigned*, unsigned, CPB_Point3d*) override {}
    void DecodeQuads(const unsigned*, unsigned, CPB_Point3d*) override {}
    void DecodeTriStrip(const unsigned*, unsigned, CPB_Point3d*) override {}
    void DecodeTriFan(const unsigned*, unsigned, CPB_Point3d*) override {}
    void DecodeQuadStrip(const unsigned*, unsigned, CPB_Point3d*) override {}
    virtual void DecodePointCloud(const unsigned*, unsigned, CPB_Point3d*) {}
    virtual void DecodeLineStrip(const unsigned*, unsigned, CPB_Point3d*, unsigned char) {}

    CPB_LineScanner* mLineScanner{};  // borrows
    CPB_Scanner* mScanner{};          // borrows
    CPB_Scanner* mScanner2{};         // borrows
    unsigned mClipVertices[kMaxClipped]{};
    unsigned mClipTexture[kMaxClipped]{};
    unsigned mClipNormals[kMaxClipped]{};
};

class DecoderG : public Decoder {};
class DecoderI : public Decoder {};
class DecoderF : public Decoder {};
class DecoderS : public Decoder {};
class DecoderT : public Decoder {};
class DecoderW : public Decoder {};
class DecoderP : public Decoder {};
class DecoderE : public Decoder {
public:
    void SetColor(CPB_Point3d* colour) override;
};
class DecoderET : public Decoder {
public:
    void SetColor(CPB_Point3d* colour) override;
};
class DecoderGC : public DecoderClipped {};
class DecoderIC : public DecoderClipped {};
class DecoderFC : public DecoderClipped {};
class DecoderSC : public DecoderClipped {};
class DecoderTC : public DecoderClipped {};
class DecoderWC : public DecoderClipped {};
class DecoderPC : public DecoderClipped {};
class DecoderEC : public DecoderClipped {
public:
    void SetColor(CPB_Point3d* colour) override;
};
class DecoderETC : public DecoderClipped {
public:
    void SetColor(CPB_Point3d* colour) override;
};
