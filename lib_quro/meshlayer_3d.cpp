// The vector layer's 3D form: the rebuild entry point, materials from shapes, outline edge lists
// and inflation. Lathe and extrusion are in meshlayer_lathe.cpp.
#include "lib_quro/meshlayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh3d.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_imageops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kSameSquared = 1e-6f;

float Dist2(const RV_Vector2& a, const RV_Vector2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Half away from zero, as the surface rounds.
int Round(float x)
{
    return x > 0.0f ? static_cast<int>(x + 0.5f) : -static_cast<int>(0.5f - x);
}

// The image path of an image-or-movie texture effect (id 10) in the slot, or null.
const char* TexturePathOf(const M_ShapeStyle* effect)
{
    const SS_StoredEffect* stored = dynamic_cast<const SS_StoredEffect*>(effect);
    if (!stored || stored->StyleID() != 10)
        return nullptr;
    for (int i = 0; i < stored->CountSettings(); ++i) {
        const SS_StoredEffect::Setting* s = stored->GetSetting(i);
        if (s && s->kind == SS_StoredEffect::Setting::kPath)
            return s->path;
    }
    return nullptr;
}

// Releases a document lock taken with success at the end of the scope.
struct DocumentHold {
    explicit DocumentHold(QuroDoc* held) : doc(held) {}
    QuroDoc* doc;
    DocumentHold(const DocumentHold&) = delete;
    DocumentHold& operator=(const DocumentHold&) = delete;
    ~DocumentHold()
    {
        if (doc)
            doc->Unlock();
    }
};

uint8_t Red(const RV_image* image, int x, int y)
{
    return image->pixels[static_cast<ptrdiff_t>(y) * image->rowBytes + static_cast<ptrdiff_t>(x) * 4 + 1];
}

}  // namespace

RV_Vector2 MeshLayer::EffectMapped(M_Shape* shape, float u, float v)
{
    const float scale = shape->fEffectScale.value;
    const RV_Vector2 offset = shape->fEffectOffset.value;
    RV_Vector2 t((u - 0.5f) / scale - offset.x, (v - 0.5f) / scale + offset.y);
    t.Rotate(shape->fEffectRotation.value);
    return RV_Vector2(t.x + 0.5f, t.y + 0.5f);
}

// ---------------------------------------------------------------------------------------------------
// Rebuild
// ---------------------------------------------------------------------------------------------------

void MeshLayer::Update3D(bool fullQuality, const RV_image* scratch)
{
    if (f3DMode == 0 || (!fullQuality && fIsRendering))
        return;
    // The editing view rebuilds only under the document lock, which a render of the shared document
    // holds for each frame: while it is taken elsewhere the rebuild is skipped, never waited for.
    QuroDoc* const lockDoc = fullQuality ? nullptr : fDoc;
    if (lockDoc && !lockDoc->Lock(0))
        return;
    const DocumentHold hold(lockDoc);
    if (!f3DLayer) {
        f3DLayer = std::make_unique<Mesh3DLayer>();
        f3DLayer->SetSourceLayer(this);
    }
    f3DLayer->SetDoc(fDoc);
    f3DLayer->f3DOptions = f3DOptions;
    f3DMesh = f3DLayer->Mesh();
    f3DMesh->Empty();
    switch (f3DMode) {
        case 3:
            Update3DInflate(fullQuality, scratch);
            break;
        case 2:
            Update3DLathe(fullQuality, scratch);
            break;
        case 1:
            Update3DExtrude(fullQuality, scratch);
            break;
        default:
            break;
    }
    f3DMesh->RebuildNormals(false);
}

M_Material3D* MeshLayer::MaterialFromShape(M_Shape* shape, int shapeIndex, bool secondFillEffect)
{
    if (!f3DMesh || !shape)
        return nullptr;
    RV_String name(shape->Name());
    if (name.IsEmpty()) {
        char text[16];
        snprintf(text, sizeof text, "%d", shapeIndex);
        name = text;
    }
    M_Material3D* m = f3DMesh->CreateNewMaterial(name);
    M_Style* own = &shape->fMyStyle;
    M_Style* inherited[2] = {shape->fInheritedStyle, shape->fInheritedStyle2};

    m->color = own->fFillCol.value;
    m->edgeColor = own->fLineCol.value;
    m->edgeWidth = own->fLineWidth;
    for (M_Style* s : inherited) {
        if (!s)
            continue;
        if (s->fDefineFillCol)
            m->color = s->fFillCol.value;
        if (s->fDefineLineCol)
            m->edgeColor = s->fLineCol.value;
        if (s->fDefineLineWidth)
            m->edgeWidth = s->fLineWidth;
    }
    m->drawEdges = shape->fHasOutline;

    // Later sources win: the line effects, then the chosen fill effects.
    M_Style* styles[3] = {own, inherited[0], inherited[1]};
    for (M_Style* s : styles) {
        if (s && s->fLineEffect)
            if (const char* path = TexturePathOf(s->fLineEffect.get()))
                m->texturePath = path;
    }
    for (M_Style* s : styles) {
        if (!s)
            continue;
        const M_ShapeStyle* fillEffect = secondFillEffect ? s->fFillEffect2.get() : s->fFillEffect1.get();
        if (const char* path = TexturePathOf(fillEffect))
            m->texturePath = path;
    }

    if (!shape->fHasFill) {
        m->color = m->edgeColor;
        m->edgeColor = rgb_color{0, 0, 0, 255};
    }
    return m;
}

// ---------------------------------------------------------------------------------------------------
// Outline edge lists
// ---------------------------------------------------------------------------------------------------

void MeshLayer::CreateShapeEdgeList(M_Shape* shape, std::vector<ShapeEdgeRecord>& list, bool closedCurvesOnly,
                                    bool skipDeadEnds, bool order)
{
    if (!shape)
        return;
    const size_t first = list.size();
    M_Curve* only = nullptr;
    bool oneCurve = true;
    for (int e = shape->GetNumEdges() - 1; e >= 0; --e) {
        int c = -1, seg = -1;
        shape->GetEdge(e, &c, &seg);
        M_Curve* curve = fMesh.GetCurve(c);
        if (!curve || seg < 0 || seg >= curve->GetNumSegments() || curve->CurveLength() < 1e-6f)
            continue;
        if ((closedCurvesOnly && !curve->fClosed) || (skipDeadEnds && curve->IsSegmentDeadEnd(seg)))
            continue;
        ShapeEdgeRecord r;
        r.curveIndex = c;
        r.segment = seg;
        r.curve = curve;
        curve->GetControlPoints(seg, r.cp, true);
        list.push_back(r);
        if (only && only != curve)
            oneCurve = false;
        only = curve;
    }
    const size_t n = list.size() - first;
    if (!order || n == 0)
        return;
    ShapeEdgeRecord* rec = list.data() + first;

    // All segments of one closed curve: segment order, one run.
    if (shape->fHasFill && oneCurve && only->fClosed && static_cast<int>(n) == only->GetNumSegments()) {
        for (size_t i = 0; i < n; ++i) {
            rec[i].segment = static_cast<int>(i);
            only->GetControlPoints(static_cast<int>(i), rec[i].cp, true);
            rec[i].startsOutline = i == 0;
            rec[i].reversed = false;
        }
        return;
    }

    auto move = [&](size_t from, size_t to) {
        const ShapeEdgeRecord r = list[first + from];
        list.erase(list.begin() + static_cast<ptrdiff_t>(first + from));
        list.insert(list.begin() + static_cast<ptrdiff_t>(first + to), r);
        rec = list.data() + first;
    };

    // Segments of each open curve in rising order (a record moves behind its predecessor; every
    // move fixes one pair, so n * n moves bound the loop).
    if (!closedCurvesOnly && !shape->fHasFill) {
        size_t budget = n * n + 1;
        for (size_t i = 0; i < n && budget > 0;) {
            bool moved = false;
            if (!rec[i].curve->fClosed) {
                for (size_t j = i + 1; j < n; ++j) {
                    if (rec[j].curve == rec[i].curve && rec[j].segment == rec[i].segment - 1) {
                        move(i, j);
                        moved = true;
                        --budget;
                        break;
                    }
                }
            }
            if (!moved)
                ++i;
        }
    }

    // Chain the runs: each record is followed by the one that continues at its end.
    for (size_t i = 0; i < n; ++i) {
        rec[i].startsOutline = i == 0 || Dist2(rec[i].cp[0], rec[i - 1].cp[3]) > kSameSquared;
        const RV_Vector2 end = rec[i].cp[3];
        for (size_t j = i + 1; j < n; ++j) {
            const bool startMatch = Dist2(rec[j].cp[0], end) <= kSameSquared;
            const bool endMatch = !startMatch && Dist2(rec[j].cp[3], end) <= kSameSquared;
            if (!startMatch && !endMatch)
                continue;
            if (j != i + 1)
                move(j, i + 1);
            if (endMatch) {
                ShapeEdgeRecord& r = rec[i + 1];
                std::swap(r.cp[0], r.cp[3]);
                std::swap(r.cp[1], r.cp[2]);
                r.reversed = !r.reversed;
            }
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Inflation
// ---------------------------------------------------------------------------------------------------

void MeshLayer::PyramidBlur(const RV_image* image, int radius)
{
    if (!image || !image->pixels || image->pixelBytes != 4)
        return;
    int r = radius;
    for (int pass = 0; pass < 3; ++pass) {
        RV_ImageOps::AlphaBlurQuick(image, r);
        if (pass == 2 || r < 4)
            break;
        // Blurring only softens the inside: what the shape did not cover stays transparent.
        for (int y = 0; y < image->height; ++y) {
            uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes;
            for (int x = 0; x < image->width; ++x, p += 4)
                if (p[1] == 0)
                    p[0] = 0;
        }
        r /= 2;
    }
}

int MeshLayer::MarchingSquaresCrossingPointH(const RV_image* image, RV_Point from, RV_Point to, float y,
                                             float zoom, RV_Vector3 offset)
{
    const uint8_t ref = Red(image, from.x, from.y);
    int k = from.x;
    while (k < to.x && Red(image, k, from.y) == ref)
        ++k;
    const float x =
        ((static_cast<float>(k) - 0.5f) / static_cast<float>(image->width) * 2.0f - 1.0f) / zoom + offset.x;
    return f3DMesh->AddUniquePoint(RV_Vector3(x, y, 0.0f));
}

int MeshLayer::MarchingSquaresCrossingPointV(const RV_image* image, RV_Point from, RV_Point to, float x,
                                             float zoom, RV_Vector3 offset)
{
    const uint8_t ref = Red(image, from.x, from.y);
    int k = from.y;
    while (k < to.y && Red(image, from.x, k) == ref)
        ++k;
    const float y =
        (1.0f - (static_cast<float>(k) - 0.5f) / static_cast<float>(image->height) * 2.0f) / zoom + offset.y;
    return f3DMesh->AddUniquePoint(RV_Vector3(x, y, 0.0f));
}

void MeshLayer::Update3DInflate(bool fullQuality, const RV_image* scratch)
{
    if (!f3DMesh || !f3DLayer)
        return;
    f3DLayer->f3DOptions.fCreaseEdges = false;
    const int N = fullQuality ? 64 : 16;
    const int S = fullQuality ? 512 : 128;

    RV_BaseImage own;
    RV_image canvas;
    if (scratch && scratch->pixels && scratch->pixelBytes == 4 && scratch->width >= S &&
        scratch->height >= S) {
        canvas = *scratch;
        canvas.width = S;
        canvas.height = S;
    } else {
        if (own.Initialize(S, S, 32) != 0)
            return;
        canvas = *own.Image();
    }
    RV_Graphics gfx;
    if (gfx.AttachToImage(&canvas) != 0)
        return;
    gfx.SetBezierTolerance(4.0f);
    gfx.SetViewMode(2);

    const int cols = N + 1;
    std::vector<int> pixelOf(static_cast<size_t>(cols));
    for (int i = 0; i <= N; ++i)
        pixelOf[static_cast<size_t>(i)] = std::min(S - 1, std::max(0, Round(static_cast<float>(i * S) / N)));

    for (int index = fMesh.GetNumShapes() - 1; index >= 0; --index) {
        M_Shape* shape = fMesh.GetShape(index);
        if (!shape || !shape->fHasFill)
            continue;
        // The fill outline's box: the shape fills the central 91% of the canvas.
        std::vector<RV_Vector2> beziers;
        RV_Vector2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
        for (int e = shape->GetNumEdges() - 1; e >= 0; --e) {
            int c = -1, seg = -1;
            char flags = 0;
            shape->GetEdge(e, &c, &seg, &flags);
            M_Curve* curve = fMesh.GetCurve(c);
            if ((flags & 1) || !curve || seg < 0 || seg >= curve->GetNumPoints() ||
                curve->IsSegmentDeadEnd(seg))
                continue;
            RV_Vector2 cp[4];
            curve->GetControlPoints(seg, cp, true);
            for (const RV_Vector2& p : cp) {
                lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y));
                hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y));
                beziers.push_back(p);
            }
        }
        const float extent = std::max(hi.x - lo.x, hi.y - lo.y);
        if (beziers.empty() || !(extent > 1e-9f))
            continue;
        MaterialFromShape(shape, index, false);
        f3DMaterial = f3DMesh->CountMaterials() - 1;
        const RV_Vector3 c((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, 0.0f);
        const float zoom = 1.82f / extent;

        gfx.SetViewOffset(-c.x, -c.y);
        gfx.SetViewZoom(zoom);
        gfx.BeginDraw();
        gfx.Clear(0, 0, 0, 0);
        gfx.SetColor(255, 255, 255, 255);
        gfx.BeginShape();
        for (size_t k = 0; k < beziers.size(); k += 4)
            gfx.AddBezier(&beziers[k]);
        gfx.EndShape();
        gfx.EndDraw();
        PyramidBlur(&canvas, S / 2);

        // Front grid: height from the blurred alpha, -0.5 outside the shape.
        const float thickness = shape->f3DThickness.value;
        const int base = f3DMesh->CountPoints();
        std::vector<float> z(static_cast<size_t>(cols * cols));
        for (int j = 0; j <= N; ++j) {
            for (int i = 0; i <= N; ++i) {
                const uint8_t* px =
                    canvas.pixels +
                    static_cast<ptrdiff_t>(pixelOf[static_cast<size_t>(j)]) * canvas.rowBytes +
                    static_cast<ptrdiff_t>(pixelOf[static_cast<size_t>(i)]) * 4;
                z[static_cast<size_t>(j * cols + i)] =
                    px[1] != 0 ? static_cast<float>(px[0]) / 255.0f * 1.5f * thickness : -0.5f;
            }
        }
        if (fullQuality) {
            for (int j = 1; j < N; ++j) {
                for (int i = 1; i < N; ++i) {
                    float& h = z[static_cast<size_t>(j * cols + i)];
                    if (!(h > -0.1f))
                        continue;
                    for (int dj = -1; dj <= 1; ++dj)
                        for (int di = -1; di <= 1; ++di)
                            if (z[static_cast<size_t>((j + dj) * cols + i + di)] < -0.1f)
                                h *= 0.7f;
                }
            }
        }
        auto worldX = [&](int i) { return (2.0f * i / N - 1.0f) / zoom + c.x; };
        auto worldY = [&](int j) { return (1.0f - 2.0f * j / N) / zoom + c.y; };
        for (int j = 0; j <= N; ++j)
            for (int i = 0; i <= N; ++i)
                f3DMesh->AddPoint(RV_Vector3(worldX(i), worldY(j), z[static_cast<size_t>(j * cols + i)]));
        const int backBase = f3DMesh->CountPoints();
        for (int k = 0; k < cols * cols; ++k) {
            RV_Vector3 p = f3DMesh->Point(base + k);
            p.z = -p.z;
            f3DMesh->AddPoint(p);
        }

        const int faceBase = f3DMesh->CountFaces();
        f3DMesh->SetCurMaterial(f3DMaterial);
        // A vertex of a cell's outline polygon: a corner (front and back point) or a crossing (one
        // point shared by both sides).
        struct Vertex {
            int front, back;
        };
        for (int m = 0; m < N; ++m) {
            for (int i = 0; i < N; ++i) {
                auto corner = [&](int row, int col) {
                    const int k = row * cols + col;
                    return Vertex{base + k, backBase + k};
                };
                auto inside = [&](int row, int col) {
                    return z[static_cast<size_t>(row * cols + col)] > -0.1f;
                };
                const Vertex UL = corner(m, i), UR = corner(m, i + 1), LR = corner(m + 1, i + 1),
                             LL = corner(m + 1, i);
                const int cell = (inside(m + 1, i) ? 1 : 0) | (inside(m + 1, i + 1) ? 2 : 0) |
                                 (inside(m, i + 1) ? 4 : 0) | (inside(m, i) ? 8 : 0);
                if (cell == 0)
                    continue;
                if (cell == 15) {
                    f3DMesh->AddFace(UL.front, LR.front, UR.front);
                    f3DMesh->AddFace(UL.front, LL.front, LR.front);
                    f3DMesh->AddFace(UR.back, LR.back, UL.back);
                    f3DMesh->AddFace(LR.back, LL.back, UL.back);
                    continue;
                }
                const RV_Point pUL(pixelOf[static_cast<size_t>(i)], pixelOf[static_cast<size_t>(m)]);
                const RV_Point pUR(pixelOf[static_cast<size_t>(i + 1)], pixelOf[static_cast<size_t>(m)]);
                const RV_Point pLL(pixelOf[static_cast<size_t>(i)], pixelOf[static_cast<size_t>(m + 1)]);
                const RV_Point pLR(pixelOf[static_cast<size_t>(i + 1)], pixelOf[static_cast<size_t>(m + 1)]);
                auto crossing = [](int k) { return Vertex{k, k}; };
                auto T = [&] {
                    return crossing(MarchingSquaresCrossingPointH(&canvas, pUL, pUR, worldY(m), zoom, c));
                };
                auto B = [&] {
                    return crossing(MarchingSquaresCrossingPointH(&canvas, pLL, pLR, worldY(m + 1), zoom, c));
                };
                auto L = [&] {
                    return crossing(MarchingSquaresCrossingPointV(&canvas, pUL, pLL, worldX(i), zoom, c));
                };
                auto R = [&] {
                    return crossing(MarchingSquaresCrossingPointV(&canvas, pUR, pLR, worldX(i + 1), zoom, c));
                };
                std::vector<Vertex> poly;
                switch (cell) {
                    case 1:
                        poly = {L(), LL, B()};
                        break;
                    case 2:
                        poly = {B(), LR, R()};
                        break;
                    case 3:
                        poly = {L(), LL, LR, R()};
                        break;
                    case 4:
                        poly = {R(), UR, T()};
                        break;
                    case 5:
                        poly = {UR, T(), L(), LL, B(), R()};
                        break;
                    case 6:
                        poly = {UR, T(), B(), LR};
                        break;
                    case 7:
                        poly = {UR, T(), L(), LL, LR};
                        break;
                    case 8:
                        poly = {T(), UL, L()};
                        break;
                    case 9:
                        poly = {UL, LL, B(), T()};
                        break;
                    case 10:
                        poly = {UL, L(), B(), LR, R(), T()};
                        break;
                    case 11:
                        poly = {UL, LL, LR, R(), T()};
                        break;
                    case 12:
                        poly = {UL, L(), R(), UR};
                        break;
                    case 13:
                        poly = {UL, LL, B(), R(), UR};
                        break;
                    case 14:
                        poly = {UL, L(), B(), LR, UR};
                        break;
                    default:
                        break;
                }
                if (poly.size() == 3) {
                    f3DMesh->AddFace(poly[0].front, poly[1].front, poly[2].front);
                    f3DMesh->AddFace(poly[2].back, poly[1].back, poly[0].back);
                    continue;
                }
                RV_Vector3 centre;
                for (const Vertex& v : poly)
                    centre += f3DMesh->Point(v.front);
                centre /= static_cast<float>(poly.size());
                const int front = f3DMesh->AddPoint(centre);
                const int back = f3DMesh->AddPoint(RV_Vector3(centre.x, centre.y, -centre.z));
                for (size_t k = 0; k < poly.size(); ++k) {
                    const Vertex& P = poly[k];
                    const Vertex& Q = poly[(k + 1) % poly.size()];
                    f3DMesh->AddFace(front, P.front, Q.front);
                    f3DMesh->AddFace(Q.back, P.back, back);
                }
            }
        }

        // Texture points: the shape's box mapped through its effect handles, one per point.
        const int count = f3DMesh->CountPoints();
        RV_Vector3 bLo(1e30f, 1e30f, 1e30f), bHi(-1e30f, -1e30f, -1e30f);
        for (int k = base; k < count; ++k) {
            const RV_Vector3 p = f3DMesh->Point(k);
            bLo.Set(std::min(bLo.x, p.x), std::min(bLo.y, p.y), std::min(bLo.z, p.z));
            bHi.Set(std::max(bHi.x, p.x), std::max(bHi.y, p.y), std::max(bHi.z, p.z));
        }
        const float w = bHi.x - bLo.x, h = bHi.y - bLo.y;
        for (int k = base; k < count; ++k) {
            const RV_Vector3 p = f3DMesh->Point(k);
            const float u = w > 0.0f ? (p.x - bLo.x) / w : 0.0f;
            const float v = h > 0.0f ? (bHi.y - p.y) / h : 0.0f;
            f3DMesh->AddTexturePoint(EffectMapped(shape, u, v));
        }
        for (int f = faceBase; f < f3DMesh->CountFaces(); ++f) {
            M_Face3D* face = f3DMesh->Face(f);
            face->t1 = face->p1;
            face->t2 = face->p2;
            face->t3 = face->p3;
            face->t4 = face->p4;
        }
    }
    f3DMesh->RebuildEdgeList();
}
