// The 3D layer's drawing: one pipeline (vertex cache, normals, shading, subdivision, hatching,
// outline edges) shared by finished frames (RenderMe) and the editing view (DrawMe).
#include "lib_quro/mesh3dlayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_raster3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr float kNear3DClip = 1.0f;
constexpr float kFar3DClip = 2.0f;
// Generator streams of one draw (see QuroLayer::RenderSeed).
constexpr uint32_t kStrokeStream = 0x3D3D;

void SetVertex(float* v, float x, float y, float z, float w)
{
    v[RV_poly::kX] = x;
    v[RV_poly::kY] = y;
    v[RV_poly::kZ] = z;
    v[RV_poly::kW] = w;
}

// P (x, y, z, 1) into a rasteriser vertex.
void ProjectInto(const RV_Matrix& P, const RV_Vector3& p, float* v)
{
    float h[4] = {p.x, p.y, p.z, 1.0f};
    P.TransformHomo(h);
    SetVertex(v, h[0], h[1], h[2], h[3]);
}

M_Skeleton* ParentSkeleton(const QuroLayer* layer)
{
    QuroLayer* parent = layer ? layer->Parent() : nullptr;
    return parent && parent->IsBoneType() ? static_cast<BoneLayer*>(parent)->Skeleton() : nullptr;
}

bool Valid(const RV_CachedImage& image)
{
    return image.IsValid();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Draw state
// ---------------------------------------------------------------------------------------------------

struct Mesh3DLayer::DrawState {
    M_Mesh3D* mesh = nullptr;  // borrows: the mesh drawn (a figure's box mesh while interactive)
    QuroDoc* doc = nullptr;
    XGraphics* g = nullptr;
    RV_Raster3D* raster = nullptr;
    bool rendering = false;
    bool applyLayerMatrix = true;
    float oversampling = 1.0f;  // f: line widths and supersampling
    float marginScale = 1.0f;   // (H - 2m) / H, or 1
    bool pickMode = false;      // draw mode 10
    bool hatchAllowed = true;
    bool useTextures = true;
    int draftKeep = 10;  // faces and edges with index mod 10 below this are drawn
    // Derived by BeginDraw3D.
    float creaseCos = 1.0f;
    RV_Vector3 light;
    RV_Matrix worldFromLayer;        // F
    RV_Matrix parentFromLayer;       // L
    RV_Matrix layerFromParent;       // L^-1
    RV_Matrix projection;            // P: view units from layer units
    M_Skeleton* skeleton = nullptr;  // borrows; warps the points when set
    bool warp = false;
    bool windingInverted = false;
    float pixelScale = 1.0f;     // s
    float docHeight = 1.0f;      // pixels
    float edgeExtension = 0.0f;  // E, layer units
    int lastMat = -1;
    RV_poly poly;
    float shades[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Per face: seen almost edge on (its shape squashed to under a twelfth and under two pixels
    // wide on the screen), so its edges count as a back face's. A box side a pixel wide would
    // otherwise add a second outline, broken by the faces in front of it, beside the real one.
    std::vector<uint8_t> edgeOn;
};

namespace {

// How much of a triangle's shape is left on the screen: its area there over its area in the
// model, taken at the scale of its least shortened side (1 facing the viewer, 0 seen edge on);
// *width is its height on the screen over its longest screen side. The scale is not that of the
// longest screen side: of a face wide in depth and short across, seen edge on, that side is the
// slanting one, shortened, and the face would measure as barely turned.
float ScreenSquash(const RV_Vector3 model[3], const RV_Vector3 screen[3], float* width)
{
    *width = 0.0f;
    float screenLength = -1.0f, scale = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const RV_Vector3 d = screen[(k + 1) % 3] - screen[k];
        const float l = std::sqrt(d.x * d.x + d.y * d.y);
        screenLength = std::max(screenLength, l);
        const float m = (model[(k + 1) % 3] - model[k]).Mag();
        if (m > 0.0f)
            scale = std::max(scale, l / m);
    }
    const RV_Vector3 s1 = screen[1] - screen[0], s2 = screen[2] - screen[0];
    const float screenArea = std::fabs(s1.x * s2.y - s1.y * s2.x);
    const float modelArea = (model[1] - model[0]).Cross(model[2] - model[0]).Mag();
    if (screenLength <= 0.0f || modelArea <= 0.0f || scale <= 0.0f)
        return 1.0f;
    *width = screenArea / screenLength;
    return screenArea / (modelArea * scale * scale);
}

// A face in the plane of an edge-on neighbour is seen edge on too: the two halves of a box side
// are one side, filled and outlined alike, however differently their shapes measure.
void SpreadEdgeOnOverItsPlane(M_Mesh3D* mesh, std::vector<uint8_t>* edgeOn)
{
    const int faces = static_cast<int>(edgeOn->size());
    for (int e = 0; e < mesh->CountEdges(); ++e) {
        const M_Edge3D* edge = mesh->Edge(e);
        const int a = edge->face1, b = edge->face2;
        if (a < 0 || b < 0 || a >= faces || b >= faces || (*edgeOn)[a] == (*edgeOn)[b])
            continue;
        if (mesh->Face(a)->normal.Dot(mesh->Face(b)->normal) > 0.999f)
            (*edgeOn)[a] = (*edgeOn)[b] = 1;
    }
}

// Per face, bit k: its side from corner k to corner k + 1 is shared with a face in its plane, so
// the plane goes on past it (the two triangles of a box side).
std::vector<uint8_t> SidesInTheirPlane(const M_Mesh3D* mesh)
{
    const int faces = mesh->CountFaces();
    std::vector<uint8_t> open(static_cast<size_t>(faces), 0);
    auto mark = [&](int f, int low, int high) {
        const M_Face3D* face = mesh->Face(f);
        const int p[4] = {face->p1, face->p2, face->p3, face->p4};
        const int count = std::min(face->numP, 4);
        for (int k = 0; k < count; ++k) {
            const int a = p[k], b = p[k + 1 == count ? 0 : k + 1];
            if ((a == low && b == high) || (a == high && b == low))
                open[static_cast<size_t>(f)] |= static_cast<uint8_t>(1u << k);
        }
    };
    for (int e = 0; e < mesh->CountEdges(); ++e) {
        const M_Edge3D* edge = mesh->Edge(e);
        const int a = edge->face1, b = edge->face2;
        if (a < 0 || b < 0 || a >= faces || b >= faces ||
            !(mesh->Face(a)->normal.Dot(mesh->Face(b)->normal) > 0.999f))
            continue;
        mark(a, edge->lowPoint, edge->highPoint);
        mark(b, edge->lowPoint, edge->highPoint);
    }
    return open;
}

}  // namespace

float Mesh3DLayer::Random01()
{
    // minstd gives 1 ... 2^31 - 2; the result lies in [0, 1).
    return static_cast<float>(static_cast<double>(fRandom() - 1) / 2147483646.0);
}

void Mesh3DLayer::CopyVertex(const float* src, float* dst)
{
    std::memcpy(dst, src, sizeof(float) * RV_poly::kSlots);
}

RV_Vector3 Mesh3DLayer::Warp(const DrawState& s, RV_Vector3 p) const
{
    if (!s.warp)
        return p;
    s.parentFromLayer.Transform(p);
    RV_Vector2 q(p.x, p.y);
    s.skeleton->FlexiTransform(q);
    p.x = q.x;
    p.y = q.y;
    s.layerFromParent.Transform(p);
    return p;
}

// ---------------------------------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------------------------------

bool Mesh3DLayer::BeginDraw3D(DrawState& s)
{
    QuroDoc* doc = s.doc;
    XGraphics* g = s.g;
    SetCurFrameFromDoc(doc);
    const Mesh3DOptions& o = f3DOptions;
    s.creaseCos = std::cos(o.fCreaseAngle);
    fRandom.seed(RenderSeed(fCurFrame, kStrokeStream));

    // The light turns with the camera.
    s.light.Set(-1.0f, 1.0f, 2.0f);
    if (doc) {
        const RV_Vector2 panTilt = doc->fCameraPanTilt.value;
        s.light.Rotate(0, panTilt.x);
        s.light.Rotate(1, panTilt.y);
    }
    s.light.NormMe();

    const int docFrame = doc ? doc->CurFrame() : 0;
    QuroLayer* placed = fSourceLayer ? fSourceLayer : this;
    placed->GetFullTransform(docFrame, &s.worldFromLayer, doc);
    s.skeleton = nullptr;
    if (fSourceLayer && fSourceLayer->LayerType() == LT_VECTOR &&
        static_cast<MeshLayer*>(fSourceLayer)->f3DMode == 2)
        s.skeleton = ParentSkeleton(fSourceLayer);
    if (M_Skeleton* own = ParentSkeleton(this))
        s.skeleton = own;
    if (s.skeleton && docFrame == 0) {
        const RV_String tool(doc ? doc->CurrentTool() : "");
        if (tool != "RV_ManipulateBones" && tool != "RV_OffsetBone" && tool != "RV_BoneStrength")
            s.skeleton = nullptr;
    }
    s.warp = s.skeleton && fParentBone == -3;

    // Mirrored in one direction, the projected faces wind the other way.
    s.windingInverted = placed->fFlipH.value != placed->fFlipV.value;
    if (s.windingInverted)
        s.mesh->SetClockwise(!s.mesh->Clockwise());

    const int bits = s.rendering ? 32 : g->PixelBits();
    for (int i = 0; i < s.mesh->CountMaterials(); ++i)
        s.mesh->Material(i)->UpdateTextures(fCurFrame, bits);

    if (fSourceLayer)
        fSourceLayer->GetLayerTransform(docFrame, &s.parentFromLayer, doc);
    else
        GetLayerTransform(fCurFrame - TotalTimingOffset(), &s.parentFromLayer, doc);
    s.layerFromParent = s.parentFromLayer;
    s.layerFromParent.Invert();
    g->Push();
    if (s.applyLayerMatrix)
        g->ApplyMatrix(s.parentFromLayer);

    s.docHeight = doc ? static_cast<float>(doc->Height()) : static_cast<float>(g->Height());
    s.pixelScale = static_cast<float>(g->Height()) / s.docHeight *
                   (fScaleCompensation ? g->CurrentScale(false) : g->ViewZoom());

    RV_Raster3D* raster = s.raster;
    if (o.fBackfaceRemoval)
        raster->EnableBackfaceRemoval(s.mesh->Clockwise());
    else
        raster->DisableBackfaceRemoval();
    raster->AllowRepeatingTextures(true);
    raster->SetTexture(nullptr);
    raster->SetOpacityMap(nullptr);

    // A render's canvas holds the frame inside its margin through the view zoom, which the margin
    // scale gives back; the editing view keeps its zoom and scroll in the projection.
    s.projection = g->Current3DTransform(s.rendering);
    if (s.marginScale != 1.0f) {
        RV_Matrix shrunk;
        shrunk.Scale(s.marginScale, s.marginScale, 1.0f);
        shrunk.Multiply(s.projection);
        s.projection = shrunk;
    }
    RV_Matrix perspective;
    if (doc && doc->Allow3D()) {
        float fov = RV_Math::kPi / 3.0f;
        if (!doc->IsOutsideViewEnabled()) {
            fov = RV_Math::kPi / 3.0f / doc->fCameraZoom.value;
            fov = fov >= gMinFieldOfView ? std::min(fov, gMaxFieldOfView) : gMinFieldOfView;
        }
        perspective.Perspective(fov, kNear3DClip, kFar3DClip, 1.0f);
    }

    // Vertex cache: the points projected once for faces and edges.
    const int n = s.mesh->CountPoints();
    if (static_cast<int>(fVertexCache.size()) < n)
        fVertexCache.assign(static_cast<size_t>(n), VertexRecord{});
    RV_Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (int i = 0; i < n; ++i) {
        RV_Vector3 p = s.mesh->Point(i);
        lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        p = Warp(s, p);
        float h[4] = {p.x, p.y, p.z, 1.0f};
        s.projection.TransformHomo(h);
        fVertexCache[static_cast<size_t>(i)] = VertexRecord{h[0], h[1], h[2], h[3], p.x, p.y, p.z};
    }
    float smallest = 0.0f, largest = 0.0f;
    if (n > 0) {
        const RV_Vector3 extent = hi - lo;
        smallest = std::min(extent.x, std::min(extent.y, extent.z));
        largest = std::max(extent.x, std::max(extent.y, extent.z));
    }
    s.edgeExtension = largest * o.fEdgeExtension;

    // Face normals in model and screen space.
    const bool clockwise = s.mesh->Clockwise();
    s.edgeOn.assign(static_cast<size_t>(s.mesh->CountFaces()), 0);
    for (int f = 0; f < s.mesh->CountFaces(); ++f) {
        M_Face3D* face = s.mesh->Face(f);
        if (face->numP < 3 || face->p1 < 0 || face->p2 < 0 || face->p3 < 0 || face->p1 >= n ||
            face->p2 >= n || face->p3 >= n)
            continue;
        const VertexRecord& a = fVertexCache[static_cast<size_t>(face->p1)];
        const VertexRecord& b = fVertexCache[static_cast<size_t>(face->p2)];
        const VertexRecord& c = fVertexCache[static_cast<size_t>(face->p3)];
        const RV_Vector3 ma(a.mx, a.my, a.mz), mb(b.mx, b.my, b.mz), mc(c.mx, c.my, c.mz);
        face->normal = (mc - mb).Cross(ma - mb).Norm();
        const RV_Vector3 da(a.x / a.w, a.y / a.w, a.z / a.w), db(b.x / b.w, b.y / b.w, b.z / b.w),
            dc(c.x / c.w, c.y / c.w, c.z / c.w);
        face->viewNormal = (dc - db).Cross(da - db).Norm();
        const RV_Vector3 model[3] = {ma, mb, mc}, screen[3] = {da, db, dc};
        // View units span the raster's height twice; its pixels are oversampling times the output's.
        float width = 0.0f;
        const float squash = ScreenSquash(model, screen, &width);
        const float outputPixels = width * 0.5f * static_cast<float>(raster->DestHeight()) / s.oversampling;
        s.edgeOn[static_cast<size_t>(f)] = squash < 1.0f / 12.0f && outputPixels < 2.0f;
        if (clockwise) {
            face->normal *= -1.0f;
            face->viewNormal *= -1.0f;
        }
    }
    SpreadEdgeOnOverItsPlane(s.mesh, &s.edgeOn);

    raster->SetPerspectiveMatrix(perspective);
    raster->SetEdgeOffset((smallest + largest) / 10.0f);
    raster->fLineWidth = 1;
    raster->SetLineFaces(nullptr, 0);
    const rgb_color c = s.mesh->DefaultColor();
    raster->SetColor(c.r, c.g, c.b);
    s.lastMat = -1;
    return true;
}

void Mesh3DLayer::EndDraw3D(DrawState& s)
{
    s.g->Pop();
    if (s.windingInverted)
        s.mesh->SetClockwise(!s.mesh->Clockwise());
}

void Mesh3DLayer::SelectMaterial(DrawState& s, int matID)
{
    RV_Raster3D* raster = s.raster;
    if (matID < 0 || matID >= s.mesh->CountMaterials()) {
        const rgb_color c = s.mesh->DefaultColor();
        raster->SetColor(c.r, c.g, c.b);
        raster->SetTexture(nullptr);
        raster->SetOpacityMap(nullptr);
        return;
    }
    M_Material3D* m = s.mesh->Material(matID);
    raster->SetColor(m->color.r, m->color.g, m->color.b);
    raster->SetTexture(Valid(m->textureImage) ? m->textureImage.Image() : nullptr);
    raster->SetOpacityMap(Valid(m->opacityImage) ? m->opacityImage.Image() : nullptr);
}

// 0.1 + the light falling on the point's normal in world space, at most 1.
float Mesh3DLayer::VertexShade(DrawState& s, int point, int normal)
{
    const RV_Vector3 m = s.mesh->Point(point);
    RV_Vector3 n;
    if (normal >= 0 && normal < s.mesh->CountNormals())
        n = s.mesh->Normal(normal);
    RV_Vector3 a = Warp(s, m);
    RV_Vector3 b = Warp(s, m + n * 0.001f);
    s.worldFromLayer.Transform(a);
    s.worldFromLayer.Transform(b);
    const float lit = (b - a).Norm().Dot(s.light);
    return std::min(1.0f, 0.1f + std::max(0.0f, lit));
}

// ---------------------------------------------------------------------------------------------------
// Faces
// ---------------------------------------------------------------------------------------------------

// pass 0: fill and hatch each face in turn; 1: fills only; 2: hatches only.
void Mesh3DLayer::DrawFaces(DrawState& s, int pass)
{
    const Mesh3DOptions& o = f3DOptions;
    RV_Raster3D* raster = s.raster;
    const int points = s.mesh->CountPoints();
    const bool hasNormals = s.mesh->CountNormals() > 0;
    const bool fill = pass != 2;
    const bool hatch = pass != 1 && o.fShadingMode == 2 && s.hatchAllowed;
    const float threshold = s.rendering ? 0.1f : 0.3f;
    RV_poly& poly = s.poly;
    for (int f = 0; f < s.mesh->CountFaces(); ++f) {
        if (f % 10 >= s.draftKeep)
            continue;
        M_Face3D* face = s.mesh->Face(f);
        if (face->numP < 3 || face->numP > 4)
            continue;
        const int p[4] = {face->p1, face->p2, face->p3, face->p4};
        const int nIdx[4] = {face->n1, face->n2, face->n3, face->n4};
        const int t[4] = {face->t1, face->t2, face->t3, face->t4};
        bool inside = true;
        for (int i = 0; i < face->numP; ++i)
            inside = inside && p[i] >= 0 && p[i] < points;
        if (!inside)
            continue;
        if (face->matID != s.lastMat) {
            SelectMaterial(s, face->matID);
            s.lastMat = face->matID;
        }
        M_Material3D* m = face->matID >= 0 && face->matID < s.mesh->CountMaterials()
                              ? s.mesh->Material(face->matID)
                              : nullptr;
        if (m && m->color.a < 128 && !Valid(m->opacityImage))
            continue;

        const bool textured = m && Valid(m->textureImage) && face->t1 >= 0 && s.useTextures;
        if (textured) {
            poly.mode = s.rendering ? 15 : 9;
            if (hasNormals && o.fShadingMode == 3)
                poly.mode = 7;
            else if (hasNormals && o.fShadingMode == 1)
                poly.mode = 8;
        } else {
            poly.mode = 0;
            if (hasNormals && o.fShadingMode == 3)
                poly.mode = 1;
            else if (hasNormals && o.fShadingMode == 1)
                poly.mode = 4;
        }
        poly.count = face->numP;
        for (int i = 0; i < face->numP; ++i) {
            float* v = poly.vertex[i];
            std::fill(v, v + RV_poly::kSlots, 0.0f);
            const VertexRecord& r = fVertexCache[static_cast<size_t>(p[i])];
            SetVertex(v, r.x, r.y, r.z, r.w);
            const RV_Vector2 uv = t[i] >= 0 ? s.mesh->TexturePoint(t[i]) : RV_Vector2(0.0f, 0.0f);
            v[RV_poly::kU] = uv.x;
            v[RV_poly::kV] = uv.y;
            s.shades[i] = o.fShadingMode != 0 ? VertexShade(s, p[i], nIdx[i]) : 1.0f;
            v[RV_poly::kShade] = s.shades[i];
        }
        // A face seen edge on counts as a back face for its edges, so its far edge draws no
        // outline; it is not filled either, or its sliver would run past the near edge's outline.
        const bool edgeOn = static_cast<size_t>(f) < s.edgeOn.size() && s.edgeOn[static_cast<size_t>(f)];
        if (fill && !(edgeOn && o.fBackfaceRemoval)) {
            DrawPoly(raster, &poly, 0, threshold);
            if (s.pickMode && s.g->PickZ())
                fPickedFace = f;
        }
        if (!hatch)
            continue;
        bool stroked = false;
        for (int i = 0; i < face->numP; ++i) {
            const float k = static_cast<float>(o.fShadingDensity) / 50.0f * (1.0f - s.shades[i]);
            if (k < 0.5f)
                continue;
            raster->SetColor(o.fShadingColor.r, o.fShadingColor.g, o.fShadingColor.b);
            const int strokes = static_cast<int>(std::lround(k));
            for (int j = 0; j < strokes; ++j) {
                RV_poly line;
                CreateRandomEdge(&line, face, s.projection);
                raster->DrawPoly(&line);
            }
            stroked = true;
        }
        // The stroke colour replaced the material's: select it again for the next face.
        if (stroked)
            s.lastMat = INT32_MIN;
    }
}

void Mesh3DLayer::DrawPoly(RV_Raster3D* raster, RV_poly* poly, int depth, float threshold)
{
    float zLo = poly->vertex[0][RV_poly::kZ], zHi = zLo;
    for (int i = 1; i < poly->count; ++i) {
        zLo = std::min(zLo, poly->vertex[i][RV_poly::kZ]);
        zHi = std::max(zHi, poly->vertex[i][RV_poly::kZ]);
    }
    if (depth > 4 || zHi - zLo < threshold) {
        raster->DrawPoly(poly);
        return;
    }
    if (poly->count != 3 && poly->count != 4)
        return;
    // Midpoints and centre average the first seven slots (position, shade, texture).
    auto mix = [](const float* a, const float* b, float* out) {
        CopyVertex(a, out);
        for (int k = 0; k < 7; ++k)
            out[k] = (a[k] + b[k]) * 0.5f;
    };
    const int n = poly->count;
    float mid[4][RV_poly::kSlots];
    for (int i = 0; i < n; ++i)
        mix(poly->vertex[i], poly->vertex[(i + 1) % n], mid[i]);
    RV_poly piece;
    piece.mode = poly->mode;
    if (n == 3) {
        // One triangle at each corner, then the middle one.
        for (int i = 0; i < 3; ++i) {
            piece.count = 3;
            CopyVertex(poly->vertex[i], piece.vertex[0]);
            CopyVertex(mid[i], piece.vertex[1]);
            CopyVertex(mid[(i + 2) % 3], piece.vertex[2]);
            DrawPoly(raster, &piece, depth + 1, threshold);
        }
        piece.count = 3;
        for (int i = 0; i < 3; ++i)
            CopyVertex(mid[i], piece.vertex[i]);
        DrawPoly(raster, &piece, depth + 1, threshold);
        return;
    }
    float centre[RV_poly::kSlots];
    CopyVertex(poly->vertex[0], centre);
    for (int k = 0; k < 7; ++k)
        centre[k] =
            (poly->vertex[0][k] + poly->vertex[1][k] + poly->vertex[2][k] + poly->vertex[3][k]) * 0.25f;
    for (int i = 0; i < 4; ++i) {
        piece.count = 4;
        CopyVertex(poly->vertex[i], piece.vertex[0]);
        CopyVertex(mid[i], piece.vertex[1]);
        CopyVertex(centre, piece.vertex[2]);
        CopyVertex(mid[(i + 3) % 4], piece.vertex[3]);
        DrawPoly(raster, &piece, depth + 1, threshold);
    }
}

void Mesh3DLayer::CreateRandomEdge(RV_poly* poly, M_Face3D* face, RV_Matrix& projection)
{
    const int p[4] = {face->p1, face->p2, face->p3, face->p4};
    const int n = std::max(1, std::min(face->numP, 4));
    auto model = [&](int i) {
        const VertexRecord& r = fVertexCache[static_cast<size_t>(p[i])];
        return RV_Vector3(r.mx, r.my, r.mz);
    };
    auto onEdge = [&](float r) {
        const int i = static_cast<int>(fRandom() % static_cast<unsigned>(n));
        const int j = (i + 1) % n;
        const RV_Vector3 a = model(i);
        return a + (model(j) - a) * r;
    };
    const float r1 = Random01();
    const RV_Vector3 A = onEdge(r1);
    const float r2 = Random01();
    const RV_Vector3 B = onEdge(r2);
    const float r3 = Random01();
    const float r4 = Random01();
    const RV_Vector3 first = A + (B - A) * (0.5f + r3);
    const RV_Vector3 second = B + (A - B) * (0.5f + r4);
    poly->mode = 0;
    poly->count = 2;
    std::fill(&poly->vertex[0][0], &poly->vertex[0][0] + 2 * RV_poly::kSlots, 0.0f);
    ProjectInto(projection, first, poly->vertex[0]);
    ProjectInto(projection, second, poly->vertex[1]);
}

// ---------------------------------------------------------------------------------------------------
// Edges
// ---------------------------------------------------------------------------------------------------

void Mesh3DLayer::DrawEdges(DrawState& s)
{
    const Mesh3DOptions& o = f3DOptions;
    RV_Raster3D* raster = s.raster;
    const rgb_color defaultEdge = s.mesh->DefaultEdgeColor();
    raster->SetColor(defaultEdge.r, defaultEdge.g, defaultEdge.b);
    auto widthOf = [&](float w) {
        const long pixels = std::lround(s.docHeight * w * s.pixelScale * s.oversampling);
        return static_cast<int32_t>(std::min(std::max(pixels, 1L), 1L << 20));
    };
    raster->fLineWidth = widthOf(s.mesh->DefaultEdgeWidth());
    if (!o.fSilhouetteEdges && !o.fMaterialEdges && !o.fCreaseEdges)
        return;
    const float w0 = s.mesh->Material(0)->edgeWidth;
    const int points = s.mesh->CountPoints();
    const int faces = s.mesh->CountFaces();
    auto materialOf = [&](const M_Face3D* f) {
        return s.mesh->Material(f->matID < s.mesh->CountMaterials() ? f->matID : 0);
    };
    M_Material3D* chosen = s.mesh->Material(0);
    auto facing = [&](int face, const M_Face3D* f) {
        return static_cast<size_t>(face) < s.edgeOn.size() && s.edgeOn[static_cast<size_t>(face)]
                   ? -1.0f
                   : f->viewNormal.z;
    };
    // How a face the fill drew changes depth on the raster, where it lies and past which of its
    // sides its plane goes on (a range of 0 for a face it left out).
    const std::vector<uint8_t> open = SidesInTheirPlane(s.mesh);
    RV_poly plane;
    auto faceOf = [&](int index, const M_Face3D* f) {
        RV_Raster3D::LineFace face;
        if (!f || f->numP < 3 || (o.fBackfaceRemoval && facing(index, f) < 0.0f))
            return face;
        const int p[4] = {f->p1, f->p2, f->p3, f->p4};
        plane.count = std::min(f->numP, 4);
        for (int i = 0; i < plane.count; ++i) {
            if (p[i] < 0 || p[i] >= points)
                return face;
            const VertexRecord& r = fVertexCache[static_cast<size_t>(p[i])];
            SetVertex(plane.vertex[i], r.x, r.y, r.z, r.w);
        }
        face = raster->LineFaceOf(plane);
        face.open = open[static_cast<size_t>(index)];
        return face;
    };
    RV_poly line;
    line.mode = 0;
    line.count = 2;
    for (int e = 0; e < s.mesh->CountEdges(); ++e) {
        if (e % 10 >= s.draftKeep)
            continue;
        const M_Edge3D* edge = s.mesh->Edge(e);
        if (edge->lowPoint < 0 || edge->highPoint < 0 || edge->lowPoint >= points ||
            edge->highPoint >= points)
            continue;
        const M_Face3D* fa = edge->face1 >= 0 && edge->face1 < faces ? s.mesh->Face(edge->face1) : nullptr;
        const M_Face3D* fb = edge->face2 >= 0 && edge->face2 < faces ? s.mesh->Face(edge->face2) : nullptr;
        float width;
        if (!fa || !fb) {
            if (!o.fSilhouetteEdges || IsKorvuLayer())
                continue;
            const M_Face3D* one = fa ? fa : fb;
            if (one)
                chosen = materialOf(one);
            width = s.mesh->DefaultEdgeWidth();
        } else {
            const float za = facing(edge->face1, fa), zb = facing(edge->face2, fb);
            if (za < 0.0f && zb < 0.0f && o.fBackfaceRemoval)
                continue;
            M_Material3D* ma = materialOf(fa);
            M_Material3D* mb = materialOf(fb);
            const bool materialEdge =
                o.fMaterialEdges && fa->matID != fb->matID && (ma->drawEdges || mb->drawEdges);
            if (o.fSilhouetteEdges && ((za > 0.0f && zb < 0.0f) || (za < 0.0f && zb > 0.0f))) {
                chosen = s.mesh->Material(0);
                width = w0;
            } else if (materialEdge) {
                chosen = mb;
                width = std::max(ma->edgeWidth, mb->edgeWidth);
            } else if (o.fCreaseEdges && fa->normal.Dot(fb->normal) < s.creaseCos) {
                chosen = s.mesh->Material(0);
                width = w0;
            } else {
                continue;
            }
            if (fSourceLayer) {
                chosen = ma;
                width = ma->edgeWidth;
            }
        }
        raster->SetColor(chosen->edgeColor.r, chosen->edgeColor.g, chosen->edgeColor.b);
        raster->fLineWidth = widthOf(width);
        // The line's pixels lie up to about a pixel inside its own faces' fill.
        const RV_Raster3D::LineFace own[2] = {faceOf(edge->face1, fa), faceOf(edge->face2, fb)};
        raster->SetLineFaces(own, 2);
        line.mode = 0;
        line.count = 2;
        std::fill(&line.vertex[0][0], &line.vertex[0][0] + 2 * RV_poly::kSlots, 0.0f);
        const VertexRecord& ra = fVertexCache[static_cast<size_t>(edge->lowPoint)];
        const VertexRecord& rb = fVertexCache[static_cast<size_t>(edge->highPoint)];
        if (s.edgeExtension > 1e-6f) {
            const RV_Vector3 a(ra.mx, ra.my, ra.mz), b(rb.mx, rb.my, rb.mz);
            const float length = (b - a).Mag();
            const RV_Vector3 u = length > 0.0f ? (b - a) / length : RV_Vector3();
            const float ext = std::min(5.0f * length, s.edgeExtension);
            const float r = Random01();
            const float r2 = Random01();
            ProjectInto(s.projection, b + u * (0.25f * ext + r * 0.75f * ext), line.vertex[0]);
            ProjectInto(s.projection, a - u * (0.25f * ext + r2 * 0.75f * ext), line.vertex[1]);
        } else {
            SetVertex(line.vertex[0], ra.x, ra.y, ra.z, ra.w);
            SetVertex(line.vertex[1], rb.x, rb.y, rb.z, rb.w);
        }
        raster->DrawPoly(&line);
    }
    raster->SetLineFaces(nullptr, 0);
}

// ---------------------------------------------------------------------------------------------------
// Finished frames
// ---------------------------------------------------------------------------------------------------

namespace {

// A render supersampled f times into `drawInto` (f of 1: drawn into the target itself), filtered
// down and composited onto the target.
void ReduceSupersampled(RV_Raster3D* raster, const RV_image* drawInto, const RV_image* target, int f)
{
    // The target pixels whose blocks may hold something drawn, inclusive: outside the box of what
    // the raster drew (with two pixels to spare) the scratch is still clear, and a clear pixel
    // leaves the target as it is, so only these are filtered and composited.
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    if (f == 1 || !raster->GetBBox(&minX, &minY, &maxX, &maxY))
        return;
    const int left = std::max(0, static_cast<int>(std::floor(minX)) - 2) / f;
    const int top = std::max(0, static_cast<int>(std::floor(minY)) - 2) / f;
    const int right = std::min(target->width - 1, (static_cast<int>(std::ceil(maxX)) + 2) / f);
    const int bottom = std::min(target->height - 1, (static_cast<int>(std::ceil(maxY)) + 2) / f);
    if (left > right || top > bottom)
        return;
    // Each target pixel takes the average of its f x f block, channel by channel. A pixel is
    // read as one word: channels 0 and 2 add up in one sum's 16-bit halves, 1 and 3 in the
    // other's (16 x 255 fits), the same sums as byte by byte at a quarter of the loads.
    const int shift = f == 2 ? 2 : 4;
    const RV_image& big = *drawInto;
    for (int y = top; y <= bottom; ++y) {
        uint8_t* out = big.pixels + static_cast<ptrdiff_t>(y) * big.rowBytes;
        for (int x = left; x <= right; ++x) {
            uint32_t even = 0, odd = 0;
            for (int j = 0; j < f; ++j) {
                const uint8_t* in = big.pixels + static_cast<ptrdiff_t>(y * f + j) * big.rowBytes +
                                    static_cast<ptrdiff_t>(x * f) * 4;
                for (int i = 0; i < f; ++i, in += 4) {
                    uint32_t pixel;
                    std::memcpy(&pixel, in, 4);
                    even += pixel & 0x00ff00ffu;
                    odd += (pixel >> 8) & 0x00ff00ffu;
                }
            }
            const uint32_t mean = ((even & 0xffffu) >> shift) | (((odd & 0xffffu) >> shift) << 8) |
                                  ((even >> 16 >> shift) << 16) | ((odd >> 16 >> shift) << 24);
            std::memcpy(out + 4 * x, &mean, 4);
        }
    }
    RV_image reduced = big;
    reduced.pixels =
        big.pixels + static_cast<ptrdiff_t>(top) * big.rowBytes + static_cast<ptrdiff_t>(left) * 4;
    reduced.width = right - left + 1;
    reduced.height = bottom - top + 1;
    RV_ImageOps::PrepForBlackAlpha(&reduced);
    RV_ImageOps::BlitAlpha(&reduced, target, left, top, true);
}

}  // namespace

void Mesh3DLayer::RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image*, int,
                           QuroRenderOptions* options)
{
    if (!g || !target || !target->pixels || !options)
        return;
    // A frame without the rasteriser or a buffer below fails (the render manager catches it):
    // the figure missing from it, or drawn at a coarser sampling, is no frame of this document.
    if (!options->fRaster3D)
        options->fRaster3D = new RV_Raster3D();
    DrawState s;
    s.mesh = &fMesh;
    s.doc = doc;
    s.g = g;
    s.raster = options->fRaster3D;
    s.rendering = true;

    // Supersampling: draw at f times the size into the scratch image, then box-filter it down.
    int f = 1;
    const RV_image* drawInto = target;
    RV_BaseImage* scratch = options->fScratchImage;
    if (options->fAntialias && target->pixelBytes == 4 && scratch) {
        const int factor = options->fExtraSmooth ? 4 : 2;
        if (scratch->Initialize(target->width * factor, target->height * factor, 32) != 0)
            throw std::bad_alloc();
        f = factor;
        drawInto = scratch->Image();
        RV_ImageOps::Clear(drawInto, rgb_color{0, 0, 0, 0});
    }
    s.oversampling = static_cast<float>(f);
    if (!s.raster->SetDest(drawInto, true, nullptr))
        throw std::bad_alloc();
    if (f3DOptions.fResetZ)
        s.raster->ClearZ();
    const int m = options->fMargin;
    const int h = g->Height();
    if (m != 0 && h > 0 &&
        ((g->Width() == target->width && h == target->height) ||
         (g->Width() == drawInto->width && h == drawInto->height)))
        s.marginScale = static_cast<float>(h - 2 * m) / static_cast<float>(h);

    s.raster->ClearBBox();
    BeginDraw3D(s);
    if (f3DOptions.fShadingMode == 2) {
        DrawFaces(s, 1);
        DrawFaces(s, 2);
    } else {
        DrawFaces(s, 1);
    }
    DrawEdges(s);
    EndDraw3D(s);

    ReduceSupersampled(s.raster, drawInto, target, f);
}

// ---------------------------------------------------------------------------------------------------
// Editing view
// ---------------------------------------------------------------------------------------------------

void Mesh3DLayer::DrawMe(QuroDoc* doc, XGraphics* g, const RV_image*, QuroLayerDrawMode* mode,
                         QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions*)
{
    fPickedFace = -1;
    if (!g)
        return;
    const QuroDrawType type = mode ? mode->fType : kDrawBeforeCurrent;
    if (type == kDrawOnionSkinSelected && currentLayer != this)
        return;
    DrawState s;
    s.doc = doc;
    s.g = g;
    s.applyLayerMatrix = fSourceLayer == nullptr;
    const bool interactive = status && status->fStatus != 0;
    s.mesh = interactive && IsKorvuLayer() && fBoxMesh ? fBoxMesh.get() : &fMesh;
    const int faces = s.mesh->CountFaces();
    if (s.mesh == &fMesh && interactive && faces > fDraftFaceLimit && faces > 0) {
        const long keep = std::lround(10.0 * fDraftFaceLimit / faces);
        s.draftKeep = static_cast<int>(std::min(9L, std::max(1L, keep)));
    }
    RunLayerScript();
    if (type == kDrawSwf || type == kDrawOnionSkin || type == kDrawOnionSkinSelected ||
        type == kDrawOverlay) {
        // The overlay pass of the current layer shows no mesh (its point marks come with the tools).
        return;
    }
    const int quality = fQualityFlags & QuroGlobals::QualityFlags;
    RV_Raster3D* raster = g->Raster3D();
    if (!raster)
        return;
    s.raster = raster;
    if (f3DOptions.fResetZ)
        raster->ClearZ();
    if (quality & QUALITY_MASKING) {
        const GroupLayer* group =
            fParent && fParent->IsGroupType() ? static_cast<GroupLayer*>(fParent) : nullptr;
        if (!group || group->GetGroupMask() != 0) {
            switch (fMaskingMode) {
                case MM_NOTMASKED:
                    g->SetDrawMode(1);
                    break;
                case MM_ADD_MASK:
                    g->SetDrawMode(12);
                    break;
                case MM_SUB_MASK:
                    g->SetDrawMode(20);
                    break;
                case MM_ADD_MASK_INVIS:
                    g->SetDrawMode(8);
                    break;
                case MM_SUB_MASK_INVIS:
                    g->SetDrawMode(16);
                    break;
                case MM_CLEAR_ADD_MASK:
                    g->ClearMask();
                    g->SetDrawMode(12);
                    break;
                case MM_CLEAR_ADD_MASK_INVIS:
                    g->ClearMask();
                    g->SetDrawMode(8);
                    break;
                default:
                    g->SetDrawMode(4);
                    break;
            }
        } else {
            g->SetDrawMode(4);
        }
    } else {
        g->SetDrawMode(1);
    }
    s.pickMode = type == kDrawPickFaces;
    s.hatchAllowed = type != kDrawPickFaces && !interactive;
    s.useTextures = (quality & (QUALITY_IMAGES | QUALITY_SMOOTH_IMAGES)) != 0;
    BeginDraw3D(s);
    if (quality & QUALITY_FILLS)
        DrawFaces(s, 0);
    if (quality & QUALITY_STROKES)
        DrawEdges(s);
    EndDraw3D(s);
    g->SetDrawMode(1);
}
