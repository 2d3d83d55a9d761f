// The vector layer's lathe and extrusion forms, and the GLU tessellator that cuts the extruded caps
// and the physics body's triangles.
#include "lib_quro/meshlayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh3d.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/quro_glu.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Both lathe and extrusion pick one set by quality and hand its fields to SegmentSamples, which
// divides a segment's length by step and holds the result between fewest and most.
struct Sampling {
    float step;  // document units between samples
    int fewest;  // samples of a curved segment
    int most;
};

// The limit is on the squared distance, so points up to 0.001 units apart count as one. The
// extrusion uses it to tell whether an unfilled run comes back to its start.
bool Touches(const RV_Vector2& a, const RV_Vector2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= 1e-6f;
}

// The tangent turned a quarter counterclockwise in the drawing plane: a tangent of (1, 0) gives
// (0, 1, 0). The lathe spins this normal along with its point.
RV_Vector3 SideNormal(M_Curve* curve, float t)
{
    const RV_Vector2 tangent = curve->GetPercentTangent(t, true);
    return RV_Vector3(-tangent.y, tangent.x, 0.0f).Norm();
}

// A side quad of an extrusion: the first normal on its first two corners, the second on the others.
void AddSideQuad(M_Mesh3D* mesh, const int (&p)[4], int n1, int n2, const int (&t)[4], int matID)
{
    M_Face3D* face = new M_Face3D;
    face->numP = 4;
    face->p1 = p[0];
    face->p2 = p[1];
    face->p3 = p[2];
    face->p4 = p[3];
    // Corners 1 and 2 are the top and bottom of one sample, 3 and 4 those of the next, so a normal
    // per sample shades the wall smoothly along the outline.
    face->n1 = n1;
    face->n2 = n1;
    face->n3 = n2;
    face->n4 = n2;
    face->t1 = t[0];
    face->t2 = t[1];
    face->t3 = t[2];
    face->t4 = t[3];
    face->matID = matID;
    mesh->AddFace(face);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Tessellator (the polygon data is a MeshLayer::TessPolygon)
// ---------------------------------------------------------------------------------------------------

extern "C" {

// Begin, end and edge-flag need no work: the triangles arrive separately, and AddTesselatedVertex
// finds their borders by counting vertices in threes.
static void rbBegin(GLenum, void*) {}
static void rbEnd(GLenum, void*) {}
static void rbEdgeFlag(GLboolean, void*) {}

// The vertex pointer is what gluTessVertex was given as its data, or a record rbCombine made. Both
// point at three doubles, so one cast serves both.
static void rbVertex(void* vertex, void* data)
{
    const GLdouble* v = static_cast<const GLdouble*>(vertex);
    MeshLayer::TessPolygon* polygon = static_cast<MeshLayer::TessPolygon*>(data);
    (polygon->layer->*polygon->add)(
        RV_Vector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])));
}

// GLU calls this where outlines cross or points coincide, and needs a vertex that lives until the
// polygon ends. The polygon's combined list owns it: when that list grows, only the owning
// pointers move, so the address given to GLU stays valid. The address must be taken before the
// move empties record.
static void rbCombine(GLdouble coords[3], void* [4], GLfloat[4], void** outData, void* data)
{
    std::unique_ptr<GLdouble[]> record(new GLdouble[3]{coords[0], coords[1], coords[2]});
    *outData = record.get();
    static_cast<MeshLayer::TessPolygon*>(data)->combined.push_back(std::move(record));
}

}  // extern "C"

// Null when GLU cannot make one; otherwise the caller frees it with gluDeleteTess. The callbacks
// are the _DATA kinds, so gluTessBeginPolygon must be given a TessPolygon, which rbVertex and
// rbCombine cast to without a check.
GLUtesselator* MeshLayer::NewTessellator()
{
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return nullptr;
    using Callback = _GLUfuncptr;
    // With the odd rule an outline inside another cuts a hole whichever way either runs: between
    // the two the winding is 1 or -1, inside both it is 2 or 0.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(rbBegin));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(rbEnd));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(rbVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(rbCombine));
    // An edge-flag callback makes the tessellator deliver separate triangles only.
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(rbEdgeFlag));
    return tess;
}

// How many steps to cut a segment into, at least 1 with the sets used here. With step 0.05, fewest
// 4 and most 128, a curved length of 1.02 gives 20, 0.12 gives 2 raised to 4, and 10 gives 200 cut
// to 128.
int MeshLayer::SegmentSamples(M_Curve* curve, int segment, float step, int fewest, int most)
{
    const int n = curve->GetNumPoints();
    if (n <= 0)
        return 1;
    // The modulo takes the end of a closed curve's last segment back to point 0.
    const float c0 = curve->GetCurvature(segment % n)->value;
    const float c1 = curve->GetCurvature((segment + 1) % n)->value;
    // Both ends must be flat for the segment to count as straight; it then needs one sample
    // however long it is. The limit sits just above 0.001, so a stored 0.001 still counts as flat.
    if (c0 < 0.001001f && c1 < 0.001001f)
        return 1;
    const float length = curve->SegmentLength(segment);
    // Capped before the cast: a float beyond int's range does not convert.
    const int k = std::isfinite(length) ? static_cast<int>(std::min(length / step, 1e6f)) : fewest;
    return std::min(most, std::max(fewest, k));
}

void MeshLayer::AddTesselatedVertex(RV_Vector3 v)
{
    if (!f3DMesh)
        return;
    // The count lives in the layer between calls, so it must be 0 when a polygon's triangles start
    // to arrive, or corners of different triangles would be joined.
    fTessVertices[fTessCount++] = v;
    if (fTessCount < 3)
        return;
    fTessCount = 0;
    const int a = f3DMesh->AddUniquePoint(fTessVertices[0]);
    const int b = f3DMesh->AddUniquePoint(fTessVertices[1]);
    const int c = f3DMesh->AddUniquePoint(fTessVertices[2]);
    // Mode 1 makes a top and a bottom cap with normals and a material; other modes take the plain
    // triangle as it is.
    if (f3DMode != 1) {
        f3DMesh->AddFace(a, b, c);
        return;
    }
    auto cap = [&](int p1, int p2, int p3, int normal) {
        M_Face3D* face = new M_Face3D;
        face->numP = 3;
        face->p1 = p1;
        face->p2 = p2;
        face->p3 = p3;
        // The indices 0 and 1 name the up and down normals that Update3DExtrude adds before its
        // shapes, which relies on the mesh holding no normals at that point.
        face->n1 = face->n2 = face->n3 = normal;
        face->matID = f3DMaterial;
        f3DMesh->AddFace(face);
    };
    cap(a, b, c, 0);
    // The bottom cap is the same triangle with z negated, so each outline is tessellated just
    // once.
    RV_Vector3 bottom[3];
    for (int i = 0; i < 3; ++i)
        bottom[i] = RV_Vector3(fTessVertices[i].x, fTessVertices[i].y, -fTessVertices[i].z);
    cap(f3DMesh->AddUniquePoint(bottom[0]), f3DMesh->AddUniquePoint(bottom[1]),
        f3DMesh->AddUniquePoint(bottom[2]), 1);
}

// ---------------------------------------------------------------------------------------------------
// Lathe
// ---------------------------------------------------------------------------------------------------

void MeshLayer::Update3DLathe(bool fullQuality, const RV_image*)
{
    if (!f3DMesh)
        return;
    f3DMaterial = -1;
    const Sampling sampling = fullQuality ? Sampling{0.01f, 4, 128} : Sampling{0.1f, 1, 10};
    const int A = fullQuality ? 64 : 16;
    const float turn = 2.0f * RV_Math::kPi / static_cast<float>(A);
    const float cosA = std::cos(turn), sinA = std::sin(turn);

    for (int index = fMesh.GetNumShapes() - 1; index >= 0; --index) {
        M_Shape* shape = fMesh.GetShape(index);
        if (!shape)
            continue;
        // A shape's edges name single segments, but the whole curve is spun, so a curve met
        // through several edges is listed once. Curves of almost no length are left out.
        std::vector<M_Curve*> curves;
        for (int e = 0; e < shape->GetNumEdges(); ++e) {
            int c = -1, seg = -1;
            shape->GetEdge(e, &c, &seg);
            M_Curve* curve = fMesh.GetCurve(c);
            if (curve && curve->GetNumSegments() > 0 && curve->CurveLength() >= 1e-6f &&
                std::find(curves.begin(), curves.end(), curve) == curves.end())
                curves.push_back(curve);
        }
        if (curves.empty())
            continue;
        MaterialFromShape(shape, index, false);
        f3DMaterial = f3DMesh->CountMaterials() - 1;

        for (M_Curve* curve : curves) {
            const int base = f3DMesh->CountPoints();
            const int textureBase = f3DMesh->CountTexturePoints();
            int rows = 0;
            const int segments = curve->GetNumSegments();
            for (int s = 0; s < segments; ++s) {
                int n = SegmentSamples(curve, s, sampling.step, sampling.fewest, sampling.most);
                float start = 0.0f, end = 1.0f;
                curve->GetSegmentRange(s, &start, &end);
                // Worked out before n grows, so the last segment's extra sample lands on the
                // segment's end. Other segments stop one step short, as the next one starts there.
                const float dt = (end - start) / static_cast<float>(n);
                const bool last = s == segments - 1;
                if (last)
                    ++n;
                for (int k = 0; k < n; ++k) {
                    const float t = start + static_cast<float>(k) * dt;
                    // A closed curve's extra sample lies on its start: texture only, no points.
                    const bool repeat = last && k == n - 1 && curve->fClosed;
                    const RV_Vector2 at = curve->GetPercentLocation(t, true);
                    RV_Vector3 p(at.x, at.y, 0.0f);
                    RV_Vector3 d = SideNormal(curve, t);
                    // A ring has A points but A + 1 texture points: the seam needs both 0 and 1
                    // across, or the last quad would squeeze the whole texture back.
                    for (int i = 0; i <= A; ++i) {
                        if (i < A && !repeat) {
                            f3DMesh->AddPoint(p);
                            f3DMesh->AddNormal(d);
                            // One step of a turn about the y axis, built on the step before. With
                            // A = 16 the step is 22.5 degrees and (1, 0, 0) goes to about (0.924,
                            // 0, -0.383).
                            p = RV_Vector3(p.x * cosA + p.z * sinA, p.y, p.z * cosA - p.x * sinA);
                            d = RV_Vector3(d.x * cosA + d.z * sinA, d.y, d.z * cosA - d.x * sinA);
                        }
                        f3DMesh->AddTexturePoint(EffectMapped(shape, static_cast<float>(i) / A, t));
                    }
                }
                // Counts rings that have points, so a closed curve's texture-only sample is left
                // out.
                rows += (last && curve->fClosed) ? n - 1 : n;
            }
            if (rows <= 0)
                continue;
            // Five rings make 4 bands on an open curve and 5 on a closed one, where r = 5 wraps R1
            // to the first ring. T does not wrap: the closing band ends on the extra texture row.
            const int lastRow = curve->fClosed ? rows : rows - 1;
            for (int r = 1; r <= lastRow; ++r) {
                const int R0 = base + (r - 1) * A;
                const int R1 = base + (r % rows) * A;
                const int T = textureBase + (r - 1) * (A + 1);
                for (int l = 0; l < A; ++l) {
                    const int l2 = (l + 1) % A;
                    M_Face3D* face = new M_Face3D;
                    face->numP = 4;
                    // One index serves point and normal, since they are added in pairs. This needs
                    // the mesh to hold as many normals as points when the lathe starts.
                    face->p1 = face->n1 = R0 + l;
                    face->p2 = face->n2 = R0 + l2;
                    face->p3 = face->n3 = R1 + l2;
                    face->p4 = face->n4 = R1 + l;
                    face->t1 = T + l;
                    face->t2 = T + l + 1;
                    // Texture rows are A + 1 wide, so with A = 16 and l = 0 the corners are T, T +
                    // 1, T + 18 and T + 17.
                    face->t3 = T + l + A + 2;
                    face->t4 = T + l + A + 1;
                    face->matID = f3DMaterial;
                    f3DMesh->AddFace(face);
                }
            }
        }
    }
    f3DMesh->RebuildEdgeList();
}

// ---------------------------------------------------------------------------------------------------
// Extrusion
//
//   per shape, last first: edge list (chained runs) -> materials (cap, side)
//     -> per run: samples -> top and bottom points, texture points, side normals (+ tessellator)
//        -> side quads (closing quad for closed runs)
//     -> caps from the tessellator -> cap texture points
// ---------------------------------------------------------------------------------------------------

void MeshLayer::Update3DExtrude(bool fullQuality, const RV_image*)
{
    if (!f3DMesh)
        return;
    const Sampling sampling = fullQuality ? Sampling{0.05f, 4, 128} : Sampling{0.1f, 1, 10};
    GLUtesselator* tess = NewTessellator();
    if (!tess)
        return;
    fTessCount = 0;
    f3DMaterial = -1;
    // These must come before any side normal, as the caps refer to them by index.
    f3DMesh->AddNormal(RV_Vector3(0.0f, 0.0f, 1.0f));
    f3DMesh->AddNormal(RV_Vector3(0.0f, 0.0f, -1.0f));

    // The tessellator keeps pointers into this buffer until the polygon ends: sized once per shape
    // before the polygon opens, never reallocated while it is open.
    std::vector<GLdouble> coords(3 * 512);
    std::vector<ShapeEdgeRecord> list;
    for (int index = fMesh.GetNumShapes() - 1; index >= 0; --index) {
        M_Shape* shape = fMesh.GetShape(index);
        if (!shape)
            continue;
        const bool filled = shape->fHasFill;
        list.clear();
        CreateShapeEdgeList(shape, list, false, filled, true);
        if (list.empty())
            continue;
        MaterialFromShape(shape, index, false);
        // AddTesselatedVertex reads f3DMaterial for the caps, so it stays on the first material
        // while a filled shape's sides take the second.
        f3DMaterial = f3DMesh->CountMaterials() - 1;
        int sideMaterial = f3DMaterial;
        if (filled) {
            MaterialFromShape(shape, index, true);
            sideMaterial = f3DMesh->CountMaterials() - 1;
        }
        const float h = shape->f3DThickness.value;

        // Samples per record; an open curve's last segment of an unfilled shape adds its end.
        std::vector<int> steps(list.size()), samples(list.size());
        size_t total = 0;
        for (size_t k = 0; k < list.size(); ++k) {
            const ShapeEdgeRecord& r = list[k];
            steps[k] = SegmentSamples(r.curve, r.segment, sampling.step, sampling.fewest, sampling.most);
            // Without the added end, an open outline's wall would stop one step short. A filled
            // shape needs none, since its runs are closed by a quad.
            const bool openEnd = !filled && !r.curve->fClosed && r.segment == r.curve->GetNumSegments() - 1;
            samples[k] = steps[k] + (openEnd ? 1 : 0);
            total += static_cast<size_t>(samples[k]);
        }
        if (total + 8 > coords.size() / 3)
            coords.assign(3 * (total + 8), 0.0);
        size_t used = 0;

        TessPolygon polygon{this, &MeshLayer::AddTesselatedVertex, {}};
        if (filled)
            gluTessBeginPolygon(tess, &polygon);
        const int shapeFirstPoint = f3DMesh->CountPoints();
        // The list is not empty and each record gives at least one sample, so total is never 0
        // here.
        const float du = 1.0f / static_cast<float>(total);
        float u = 0.0f;

        size_t k = 0;
        while (k < list.size()) {
            // One run: records up to the next that starts an outline.
            const size_t runFirst = k;
            const int P = f3DMesh->CountPoints();
            const int N = f3DMesh->CountNormals();
            const int T = f3DMesh->CountTexturePoints();
            if (filled)
                gluTessBeginContour(tess);
            int S = 0;
            // The run's first record is taken before startsOutline is tested; tested first, it
            // would end the run at once and the outer loop would not advance.
            do {
                const ShapeEdgeRecord& r = list[k];
                float start = 0.0f, end = 1.0f;
                r.curve->GetSegmentRange(r.segment, &start, &end);
                const int n = samples[k];
                const float dt = (end - start) / static_cast<float>(steps[k]);
                float t = r.reversed ? end : start;
                for (int j = 0; j < n; ++j) {
                    const RV_Vector2 p = r.curve->GetPercentLocation(t, true);
                    // Sample j of the run puts its top at P + 2j and its bottom at P + 2j + 1,
                    // with texture points laid out alike from T. The quads below count on this.
                    // The body reaches h to either side of the plane, so it is 2h deep.
                    f3DMesh->AddPoint(RV_Vector3(p.x, p.y, h));
                    f3DMesh->AddPoint(RV_Vector3(p.x, p.y, -h));
                    f3DMesh->AddTexturePoint(RV_Vector2(u, 0.0f));
                    f3DMesh->AddTexturePoint(RV_Vector2(u, 1.0f));
                    if (filled && used < coords.size() / 3) {
                        GLdouble* v = &coords[3 * used++];
                        v[0] = p.x;
                        v[1] = p.y;
                        v[2] = h;
                        // The slot is passed both as position and as vertex data, so rbVertex gets
                        // the same three doubles back.
                        gluTessVertex(tess, v, v);
                    }
                    f3DMesh->AddNormal(SideNormal(r.curve, t));
                    t += r.reversed ? -dt : dt;
                    u += du;
                    ++S;
                }
                ++k;
            } while (k < list.size() && !list[k].startsOutline);
            const ShapeEdgeRecord& lastRecord = list[k - 1];
            // The tessellator closes each contour by itself, so a filled shape's wall is closed
            // too, even where the ends do not touch.
            const bool closed = filled || Touches(lastRecord.cp[3], list[runFirst].cp[0]);
            if (closed) {
                f3DMesh->AddTexturePoint(RV_Vector2(1.0f, 0.0f));
                f3DMesh->AddTexturePoint(RV_Vector2(1.0f, 1.0f));
            }
            for (int j = 0; j + 1 < S; ++j)
                AddSideQuad(f3DMesh, {P + 2 * j, P + 2 * j + 1, P + 2 * j + 3, P + 2 * j + 2}, N + j,
                            N + j + 1, {T + 2 * j, T + 2 * j + 1, T + 2 * j + 3, T + 2 * j + 2},
                            sideMaterial);
            // With S = 4 the loop above joins samples 0-1, 1-2 and 2-3; this quad joins 3 back to
            // 0, using the two texture points just added at T + 8 and T + 9.
            if (closed && S > 0)
                AddSideQuad(f3DMesh, {P + 2 * S - 2, P + 2 * S - 1, P + 1, P}, N + S - 1, N,
                            {T + 2 * S - 2, T + 2 * S - 1, T + 2 * S + 1, T + 2 * S}, sideMaterial);
            if (filled)
                gluTessEndContour(tess);
        }
        // Taken after the sides and before the polygon ends, which is when the cap triangles
        // arrive, so faces from here on are caps.
        const int capBase = f3DMesh->CountFaces();
        if (filled) {
            fTessCount = 0;
            gluTessEndPolygon(tess);
        }

        // Must follow the end of the polygon, which may add points of its own that need texture
        // points too. An unfilled shape has no cap faces, so it only gains the points.
        MapCapTexture(f3DMesh, shape, shapeFirstPoint, capBase);
        FreeShapeEdgeList(list);
    }
    gluDeleteTess(tess);
    f3DMesh->RebuildEdgeList();
}

// Cap texture points: the shape's square box through the effect handles, one per point from
// firstPoint, named by the cap faces from capBase on.
void MeshLayer::MapCapTexture(M_Mesh3D* mesh, M_Shape* shape, int firstPoint, int capBase)
{
    const int count = mesh->CountPoints();
    RV_Vector2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
    for (int i = firstPoint; i < count; ++i) {
        const RV_Vector3 p = mesh->Point(i);
        lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    const RV_Vector2 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
    // The longer side spans the whole texture and the shorter is centred in it. For a box 4 wide
    // and 2 high, u runs from 0 to 1 and v from 0.25 at the top to 0.75 at the bottom.
    const float size = std::max(hi.x - lo.x, hi.y - lo.y);
    // Must be taken before the loop adds texture points. With firstPoint 100 and 130 texture
    // points so far, shift is 30 and point 105 gets texture point 135.
    const int shift = mesh->CountTexturePoints() - firstPoint;
    for (int i = firstPoint; i < count; ++i) {
        const RV_Vector3 p = mesh->Point(i);
        // A shape whose points all coincide has size 0; it takes the middle of the texture instead
        // of dividing by zero.
        const float cu = size > 0.0f ? (p.x - centre.x) / size + 0.5f : 0.5f;
        const float cv = size > 0.0f ? 0.5f - (p.y - centre.y) / size : 0.5f;
        mesh->AddTexturePoint(EffectMapped(shape, cu, cv));
    }
    for (int f = capBase; f < mesh->CountFaces(); ++f) {
        M_Face3D* face = mesh->Face(f);
        face->t1 = face->p1 + shift;
        face->t2 = face->p2 + shift;
        face->t3 = face->p3 + shift;
    }
}
