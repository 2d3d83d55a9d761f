// RV_Raster3D: draws projected 3D polygons and lines into an image with a depth buffer, on top of the
// scanline walkers of RV_Raster. Owns its depth buffer (fixed-point or float); borrows what RV_Raster does.
//
// DrawPoly(poly)                      copy into fWork (the caller's record is not changed)
//   ClipHomogeneous                   w - z, z + w, w - y, y + w >= 0; at most 8 vertices, else nothing
//   two vertices left of a line       DrawLine (in each column, or row, the pixel holding the line at
//                                     its middle, as the fill samples pixel centres; depth-tested
//                                     with a bias that may grow where a point lies inside one of
//                                     its faces, SetLineFaces); the box of GetBBox takes its end
//                                     pixels and a line's width around them
//   divide by w                       x, y, z (and u, v of modes 16, 17); w becomes 1 / w
//   back faces                        removed, or turned into toon outlines pushed back by fEdgeOffset
//   FillPoly / FillPoly_f             RV_Raster's walkers with this class's depth-testing span fillers
#pragma once

#include "rv_base/rv_matrix.h"
#include "rv_base/rv_raster.h"

// Depth: z after the divide runs from -1 (far) to 1 (near) and is scaled by 32768; the fixed-point
// buffer holds it in 16.16 (saturated at ±32760), the float buffer as a float. A pixel is written
// only when its depth is strictly greater than the stored one, which it then replaces.
class RV_Raster3D : public RV_Raster {
public:
    static constexpr int32_t kClearDepth = -0x7FF80000;  // empty fixed-point cell: -32760 in 16.16
    static constexpr float kClearDepth_f = -1000000.0f;  // empty float cell

    RV_Raster3D();
    ~RV_Raster3D() override;

    using RV_Raster::SetDest;  // without a depth buffer, DrawPoly draws nothing
    // RV_Raster::SetDest, then the depth buffer: kept uncleared when it has the image's size and the
    // requested kind (fixedZ: 16.16, else float), otherwise made anew at that size and cleared.
    // False when the image needs a buffer that cannot be had (none is kept: nothing draws).
    bool SetDest(const RV_image* image, bool fixedZ, const RV_palette* palette);
    void ClearZ();
    // Row y of the fixed-point or float buffer; null without that buffer or when y is outside it.
    int32_t* GetZRow(int y);
    float* GetZRow_f(int y);

    // fFaceColor and the current colour.
    void SetColor(unsigned char r, unsigned char g, unsigned char b) override;

    void SetPerspectiveMatrix(RV_Matrix m);
    void EnableBackfaceRemoval(bool clockwise);
    void DisableBackfaceRemoval() { fBackfaceRemoval = false; }
    void SetToonModeOn(bool clockwise, RV_Matrix perspective, rgb_color color, float offset);
    void SetToonModeOff() { fToonMode = false; }
    void SetEdgeOffset(float offset) { fEdgeOffset = offset; }

    // Vertices hold clip-space x, y, z, w (visible: -w <= x, y, z <= w); two-vertex records are lines.
    // The record is read, never rewritten.
    void DrawPoly(RV_poly* poly) override;

    // Pixels, for two-vertex records (1 at construction); set by owners. Wider, each point draws a
    // square of that side about the pixel holding the line where it crosses the middle of the
    // point's column (row, for a steep line); an even width's extra pixel lies on the side of the
    // line's filled face (SetLineFaces), without one on the side of that pixel's centre the line passes.
    int32_t fLineWidth;

    // One face a line runs along the edge of, on the destination: how its plane changes depth per
    // pixel along x and y (depth units, signed: nearer is greater), its depth range, and a point
    // inside it (pixels), which tells the side of the line it lies on.
    struct LineFace {
        float depthX = 0.0f, depthY = 0.0f;
        float range = 0.0f;  // 0: it adds nothing (a face not filled, or one facing the viewer)
        float insideX = 0.0f, insideY = 0.0f;
        bool filled = false;  // the fill draws the face (the range may still be 0, facing the viewer)
        // Its corners on the destination (pixels), in order; without them (0) only the side of the
        // line tells where the face lies.
        int corners = 0;
        float cornerX[RV_poly::kMaxVertices] = {}, cornerY[RV_poly::kMaxVertices] = {};
        // Bit k: past its side from corner k to corner k + 1 its plane goes on (a face of the same
        // plane lies there), so that side bounds nothing; set by owners (0 from LineFaceOf).
        uint8_t open = 0;
    };
    // A line's point draws where the stored depth is less than its own plus 20 depth units (z times
    // 32768) plus, where its pixel's centre lies (ox, oy) pixels off the line inside one of the line's
    // faces (within 1/8 pixel of it, or past an open side; a face without corners: on its side of the
    // line, or within 1/8 pixel of the line), what that face's plane gains there over the line,
    // depthX * ox + depthY * oy when positive, and one pixel's depthX more, at most the face's range:
    // the pixel a point picks may lie inside a face that, seen nearly edge on, is already much nearer
    // there, and the fill steps depth by whole pixels along its rows. A face lends nothing where its
    // plane was not drawn, on the other side of the line or past its other sides by a line's end, so
    // a nearer face over the line there still hides it. An owner drawing an edge over its own faces
    // passes them (at most two; none at construction).
    void SetLineFaces(const LineFace* faces, int count)
    {
        fLineFaceCount = faces && count > 0 ? (count < 2 ? count : 2) : 0;
        for (int i = 0; i < fLineFaceCount; ++i)
            fLineFaces[i] = faces[i];
    }
    // The LineFace of a polygon of clip-space vertices (as DrawPoly takes them, at least three): its
    // plane's gradient, the slope at most its depth range per pixel where it is seen edge on, and its
    // corners; a range of 0, not filled and no corners when a vertex lies behind the viewer or the
    // polygon covers no area.
    LineFace LineFaceOf(const RV_poly& poly) const;
    int32_t DestHeight() const { return fDest.height; }  // pixels

    // What the depth-testing fillers read, refreshed with the span state.
    struct DepthState {
        int32_t* z;        // fixed-point cells (borrowed from fZ), or null
        float* zf;         // float cells (borrowed from fZ_f), or null
        ptrdiff_t stride;  // cells per row
        rgb_color face;    // fFaceColor
    };
    const DepthState& Depth() const { return fDepth; }

protected:
    SpanChoice ChooseSpan(uint8_t mode) override;
    SpanChoice_f ChooseSpan_f(uint8_t mode) override;

    // Sutherland-Hodgman against the four planes in place; false (nothing to draw) when a plane would
    // leave more vertices than the record holds.
    bool ClipHomogeneous(RV_poly* poly);
    void DrawLine(RV_poly* poly);

private:
    void FreeZ();
    void LoadDepthState();
    static constexpr double kLineBias = 20.0;  // depth units a line's point may lie behind
    // Pixels: a line crossing a column's (row's) middle this near a pixel boundary crosses it there.
    static constexpr double kBoundaryTolerance = 1.0 / 1024.0;
    struct LineGeometry;
    // One point of the walk at pixel (x, y); middle: the minor coordinate (pixels) at which the line
    // crosses the middle of the point's column (row, for a steep line).
    void PlotLinePoint(int32_t x, int32_t y, double middle, const LineGeometry& line);
    // Which side across the walk the filled faces of SetLineFaces lie on: +1 toward greater
    // coordinates, -1 toward lesser, 0 both or none.
    int FillSide(const LineGeometry& line) const;
    // Whether pixel point (x, y) lies inside the face or within `reach` pixels of it (the face's
    // corners; a face without them: on its side of the line, or within `reach` of the line).
    static bool LendsAt(const LineFace& face, double x, double y, double reach, const LineGeometry& line);

    int32_t fZWidth, fZHeight;      // depth buffer size (0 when none)
    std::unique_ptr<int32_t[]> fZ;  // owns fZWidth × fZHeight fixed-point cells, or null
    std::unique_ptr<float[]> fZ_f;  // owns float cells, or null (at most one of the two)
    bool fBackfaceRemoval;
    bool fClockwise;  // front faces have n.z > 0 (true) or n.z < 0 (false)
    bool fToonMode;
    RV_Matrix fPerspective;     // clipFromEye, used to push toon outlines back
    RV_Matrix fInvPerspective;  // eyeFromClip
    rgb_color fFaceColor;
    rgb_color fToonColor;
    float fEdgeOffset;       // eye-space depth added to toon outlines
    LineFace fLineFaces[2];  // the faces the lines now drawn run along (SetLineFaces)
    int fLineFaceCount;
    DepthState fDepth;
    float fClip[2 * RV_poly::kMaxVertices][RV_poly::kSlots];  // one clipping pass's output
};
