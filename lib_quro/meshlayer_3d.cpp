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
    // The cast cuts towards zero, so each sign is shifted by a half on its own side: 2.5 gives 3
    // and -2.5 gives -3.
    return x > 0.0f ? static_cast<int>(x + 0.5f) : -static_cast<int>(0.5f - x);
}

// The image path of an image-or-movie texture effect (id 10) in the slot, or null.
const char* TexturePathOf(const M_ShapeStyle* effect)
{
    // A null effect or one of another class comes out of the cast as null, so callers may pass
    // empty slots without a test.
    const SS_StoredEffect* stored = dynamic_cast<const SS_StoredEffect*>(effect);
    if (!stored || stored->StyleID() != 10)
        return nullptr;
    for (int i = 0; i < stored->CountSettings(); ++i) {
        const SS_StoredEffect::Setting* s = stored->GetSetting(i);
        // The first path setting wins. The pointer is handed out without a copy, so use it while
        // the effect still holds the setting.
        if (s && s->kind == SS_StoredEffect::Setting::kPath)
            return s->path;
    }
    return nullptr;
}

// Releases a document lock taken with success at the end of the scope.
struct DocumentHold {
    // A null document makes the hold do nothing, which is how the full quality rebuild passes
    // through it. Copying is deleted so that one lock gets one unlock.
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
    // Pixels are four bytes with red at byte 1, and rows step by rowBytes, which may exceed width
    // * 4. Nothing checks the range here: x and y must lie inside the image.
    return image->pixels[static_cast<ptrdiff_t>(y) * image->rowBytes + static_cast<ptrdiff_t>(x) * 4 + 1];
}

}  // namespace

// Maps a 0..1 position through the shape's effect handles about the middle of the box. With scale
// 2, no offset and no rotation, (1, 0.5) becomes (0.25, 0) about the middle and returns as (0.75,
// 0.5). The result may fall outside 0..1.
RV_Vector2 MeshLayer::EffectMapped(M_Shape* shape, float u, float v)
{
    const float scale = shape->fEffectScale.value;
    const RV_Vector2 offset = shape->fEffectOffset.value;
    // The y offset is added where x is subtracted, because v runs down the box while document y
    // runs up.
    RV_Vector2 t((u - 0.5f) / scale - offset.x, (v - 0.5f) / scale + offset.y);
    t.Rotate(shape->fEffectRotation.value);
    return RV_Vector2(t.x + 0.5f, t.y + 0.5f);
}

// ---------------------------------------------------------------------------------------------------
// Rebuild
// ---------------------------------------------------------------------------------------------------

void MeshLayer::Update3D(bool fullQuality, const RV_image* scratch)
{
    // Mode 0 has no 3D form. A draft rebuild is also refused while the layer is rendering, so it
    // can't empty the mesh that the render is using.
    if (f3DMode == 0 || (!fullQuality && fIsRendering))
        return;
    // The editing view rebuilds only under the document lock, which a render of the shared document
    // holds for each frame: while it is taken elsewhere the rebuild is skipped, never waited for.
    QuroDoc* const lockDoc = fullQuality ? nullptr : fDoc;
    // Returning here leaves the previous mesh untouched, since it is emptied only further down.
    if (lockDoc && !lockDoc->Lock(0))
        return;
    // Made only after the lock has been obtained, because its destructor unlocks. It covers the
    // rest of the function, up to and including the normals.
    const DocumentHold hold(lockDoc);
    // The inner layer is made on first need and kept for later rebuilds; the document, options and
    // mesh pointer are refreshed on each one.
    if (!f3DLayer) {
        f3DLayer = std::make_unique<Mesh3DLayer>();
        f3DLayer->SetSourceLayer(this);
    }
    f3DLayer->SetDoc(fDoc);
    // The options are copied afresh each time, so a builder may change the inner layer's copy, as
    // inflation does, without touching this layer's own settings.
    f3DLayer->f3DOptions = f3DOptions;
    f3DMesh = f3DLayer->Mesh();
    // The builders append to the mesh and use its counts as base indices, so it has to be emptied
    // before any of them runs.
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
    // Normals depend on the finished faces, so they come after the builder.
    f3DMesh->RebuildNormals(false);
}

// Appends a material to the mesh, also when another shape has the same name. InflateShape relies
// on it being the last one in the mesh. The index serves only to name a shape that has no name.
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

    // The shape's own values are the starting point whether or not its style defines them.
    // Inherited styles replace only what they define, and the second is applied after the first,
    // so it wins where both define a value.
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
    // A style without a texture path leaves the earlier path in place, so a path from a line
    // effect survives unless some style's chosen fill effect has one too.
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

    // Without a fill the line colour becomes the face colour. It must be copied before the edge
    // colour is overwritten with black.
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
    // Records are appended, so a caller can gather several shapes in one list. Ordering works only
    // on the records from `first` on and leaves earlier ones alone.
    const size_t first = list.size();
    M_Curve* only = nullptr;
    bool oneCurve = true;
    for (int e = shape->GetNumEdges() - 1; e >= 0; --e) {
        int c = -1, seg = -1;
        shape->GetEdge(e, &c, &seg);
        M_Curve* curve = fMesh.GetCurve(c);
        // Skips edges whose curve or segment doesn't exist, and curves shorter than 1e-6, whose
        // end points would all match each other when the runs are chained.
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
        // `only` holds the latest curve taken, and `oneCurve` drops to false as soon as two
        // records in a row differ. If it is still true at the end, `only` is the curve of all the
        // new records.
        if (only && only != curve)
            oneCurve = false;
        only = curve;
    }
    const size_t n = list.size() - first;
    // Unordered records keep their default outline marks. With no new records, `only` may still be
    // null, so the code below must not be reached.
    if (!order || n == 0)
        return;
    ShapeEdgeRecord* rec = list.data() + first;

    // All segments of one closed curve: segment order, one run.
    if (shape->fHasFill && oneCurve && only->fClosed && static_cast<int>(n) == only->GetNumSegments()) {
        // The records all belong to the same curve, so rewriting segment numbers and control
        // points in place sorts them without moving anything.
        for (size_t i = 0; i < n; ++i) {
            rec[i].segment = static_cast<int>(i);
            only->GetControlPoints(static_cast<int>(i), rec[i].cp, true);
            rec[i].startsOutline = i == 0;
            rec[i].reversed = false;
        }
        return;
    }

    auto move = [&](size_t from, size_t to) {
        // The record is copied first because the erase overwrites its place. `to` counts positions
        // after the erase: moving 0 to 2 in [s3, x, s2] leaves [x, s2] and then gives [x, s2, s3],
        // right behind the predecessor. `rec` is fetched again because the vector has been
        // changed.
        const ShapeEdgeRecord r = list[first + from];
        list.erase(list.begin() + static_cast<ptrdiff_t>(first + from));
        list.insert(list.begin() + static_cast<ptrdiff_t>(first + to), r);
        rec = list.data() + first;
    };

    // Segments of each open curve in rising order (a record moves behind its predecessor; every
    // move fixes one pair, so n * n moves bound the loop).
    if (!closedCurvesOnly && !shape->fHasFill) {
        size_t budget = n * n + 1;
        // `i` stays put after a move, since another record has slid into its place and needs the
        // same test.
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
        // Reads the previous record as the last round left it, moved and perhaps turned round, so
        // a gap here means that nothing later in the list continued that run. The first record
        // starts an outline in any case.
        rec[i].startsOutline = i == 0 || Dist2(rec[i].cp[0], rec[i - 1].cp[3]) > kSameSquared;
        const RV_Vector2 end = rec[i].cp[3];
        for (size_t j = i + 1; j < n; ++j) {
            // A record may continue the run with either end. The first match in list order is
            // taken, and a record that fits at both ends is kept in its own direction.
            const bool startMatch = Dist2(rec[j].cp[0], end) <= kSameSquared;
            const bool endMatch = !startMatch && Dist2(rec[j].cp[3], end) <= kSameSquared;
            if (!startMatch && !endMatch)
                continue;
            if (j != i + 1)
                move(j, i + 1);
            if (endMatch) {
                // Swapping both the end points and the handles gives the same curve run backwards.
                // `segment` keeps its number, so `reversed` is what tells a reader that the
                // control points run against the curve.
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
    // The radius halves with each pass: 64 on the draft canvas gives 64, 32 and 16. A radius below
    // 4 ends the loop after its pass.
    int r = radius;
    for (int pass = 0; pass < 3; ++pass) {
        RV_ImageOps::AlphaBlurQuick(image, r);
        if (pass == 2 || r < 4)
            break;
        // Blurring only softens the inside: what the shape did not cover stays transparent.
        for (int y = 0; y < image->height; ++y) {
            uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes;
            // Red keeps the drawn mask while alpha is being blurred. This reset is not run after
            // the last pass, so alpha outside the shape may be non-zero at the end; readers must
            // test red to know what is inside.
            for (int x = 0; x < image->width; ++x, p += 4)
                if (p[1] == 0)
                    p[0] = 0;
        }
        r /= 2;
    }
}

// Finds where the outline crosses a horizontal cell side by walking right from `from` until red
// changes, and returns the mesh point made there. The walk stops at `to`, so it reads no pixel
// beyond the side even if the mask doesn't change.
int MeshLayer::MarchingSquaresCrossingPointH(const RV_image* image, RV_Point from, RV_Point to, float y,
                                             float zoom, RV_Vector3 offset)
{
    const uint8_t ref = Red(image, from.x, from.y);
    int k = from.x;
    while (k < to.x && Red(image, k, from.y) == ref)
        ++k;
    // The border lies half a pixel before the first differing pixel. On a 128 wide canvas, k = 65
    // gives 64.5 / 128 * 2 - 1 = 0.0078, which is then divided by the zoom and moved to the
    // shape's centre.
    const float x =
        ((static_cast<float>(k) - 0.5f) / static_cast<float>(image->width) * 2.0f - 1.0f) / zoom + offset.x;
    // Height 0 puts the point on the plane where front and back meet. Two cells sharing a side
    // compute it from the same pixels, so their coordinates agree and the unique add can match
    // them.
    return f3DMesh->AddUniquePoint(RV_Vector3(x, y, 0.0f));
}

// The vertical counterpart, walking down the side. `x` is already in document units.
int MeshLayer::MarchingSquaresCrossingPointV(const RV_image* image, RV_Point from, RV_Point to, float x,
                                             float zoom, RV_Vector3 offset)
{
    const uint8_t ref = Red(image, from.x, from.y);
    int k = from.y;
    while (k < to.y && Red(image, from.x, k) == ref)
        ++k;
    // Pixel rows run down and document y runs up, hence the subtraction from 1: at height 128, k =
    // 33 gives 1 - 32.5 / 128 * 2 = 0.492 before zoom and offset.
    const float y =
        (1.0f - (static_cast<float>(k) - 0.5f) / static_cast<float>(image->height) * 2.0f) / zoom + offset.y;
    return f3DMesh->AddUniquePoint(RV_Vector3(x, y, 0.0f));
}

// ---------------------------------------------------------------------------------------------------
// Inflation
// ---------------------------------------------------------------------------------------------------

namespace {

// A cell's outline polygon names its corners and the crossings on its sides.
enum CellPoint : uint8_t { kUpperLeft, kUpperRight, kLowerRight, kLowerLeft, kTop, kBottom, kLeft, kRight };

// Up to six points, of which the first `count` are valid. The table lists them anticlockwise as
// seen from the front with y up; the face order in AddInflatePiece depends on that.
struct CellOutline {
    uint8_t count;
    CellPoint points[6];
};

// The outline of a cell by its inside corners (1 lower left, 2 lower right, 4 upper right, 8 upper
// left), in the order the faces are made. The saddles (5, 10) join their two corners into one piece;
// an empty cell has none and a full cell is two quads of its corners.
constexpr CellOutline kCellOutlines[16] = {
    {0, {}},
    {3, {kLeft, kLowerLeft, kBottom}},
    {3, {kBottom, kLowerRight, kRight}},
    {4, {kLeft, kLowerLeft, kLowerRight, kRight}},
    {3, {kRight, kUpperRight, kTop}},
    {6, {kUpperRight, kTop, kLeft, kLowerLeft, kBottom, kRight}},
    {4, {kUpperRight, kTop, kBottom, kLowerRight}},
    {5, {kUpperRight, kTop, kLeft, kLowerLeft, kLowerRight}},
    {3, {kTop, kUpperLeft, kLeft}},
    {4, {kUpperLeft, kLowerLeft, kBottom, kTop}},
    {6, {kUpperLeft, kLeft, kBottom, kLowerRight, kRight, kTop}},
    {5, {kUpperLeft, kLowerLeft, kLowerRight, kRight, kTop}},
    {4, {kUpperLeft, kLeft, kRight, kUpperRight}},
    {5, {kUpperLeft, kLowerLeft, kBottom, kRight, kUpperRight}},
    {5, {kUpperLeft, kLeft, kBottom, kLowerRight, kUpperRight}},
    {0, {}},
};

// All four corner bits set. This cell is handled before the table is read, so its empty entry
// there is not used.
constexpr int kFullCell = 15;

}  // namespace

// One inflation's grid and the buffers its shapes and cells reuse. Grid rows run top to bottom;
// `pixelOf` maps a grid line to its canvas pixel.
struct MeshLayer::InflateGrid {
    // A vertex of a cell's outline polygon: a corner (front and back point) or a crossing (one point
    // shared by both sides).
    struct Vertex {
        int front, back;
    };

    int cells = 0;      // grid cells a side
    int cols = 0;       // grid points a side
    // A copy of the image header, so its width and height can be narrowed without changing the
    // source. The pixels must outlive the grid's use.
    RV_image canvas{};  // the shape's mask, blurred; borrows its pixels
    std::vector<int> pixelOf;
    std::vector<RV_Vector2> beziers;  // the shape's fill outline, four control points a segment
    // Inside() splits at -0.1, well clear of the outside value, so a point of height 0 still
    // counts as inside.
    std::vector<float> z;             // front heights, row by row; -0.5 outside the shape
    std::vector<Vertex> poly;         // the current cell's outline
    RV_Vector3 centre;                // the shape box's centre, document units
    float zoom = 1.0f;                // canvas half-widths per document unit
    int base = 0;                     // the shape's first front grid point
    int backBase = 0;                 // its first back grid point

    float WorldX(int i) const { return (2.0f * i / cells - 1.0f) / zoom + centre.x; }
    float WorldY(int j) const { return (1.0f - 2.0f * j / cells) / zoom + centre.y; }
    float& Height(int row, int col) { return z[static_cast<size_t>(row * cols + col)]; }
    bool Inside(int row, int col) const { return z[static_cast<size_t>(row * cols + col)] > -0.1f; }
    RV_Point Pixel(int row, int col) const
    {
        return RV_Point(pixelOf[static_cast<size_t>(col)], pixelOf[static_cast<size_t>(row)]);
    }
    Vertex Corner(int row, int col) const
    {
        // One offset serves both sides because the back grid is added in the same order as the
        // front one.
        const int k = row * cols + col;
        return Vertex{base + k, backBase + k};
    }
};

// Prepares one canvas and one grid, then inflates the filled shapes in turn, reusing both. Full
// quality uses 64 cells on 512 pixels and the draft 16 on 128, so a cell is 8 pixels wide either
// way.
void MeshLayer::Update3DInflate(bool fullQuality, const RV_image* scratch)
{
    if (!f3DMesh || !f3DLayer)
        return;
    // Changes the inner layer's copy only; the next Update3D sets it again from this layer.
    f3DLayer->f3DOptions.fCreaseEdges = false;
    InflateGrid grid;
    grid.cells = fullQuality ? 64 : 16;
    grid.cols = grid.cells + 1;
    const int canvasSize = fullQuality ? 512 : 128;

    // Declared outside the branch because the canvas borrows its pixels until the last shape is
    // done.
    RV_BaseImage own;
    if (scratch && scratch->pixels && scratch->pixelBytes == 4 && scratch->width >= canvasSize &&
        scratch->height >= canvasSize) {
        // Only the top left square of a larger scratch image is used. rowBytes stays that of the
        // scratch image, so rows are still found correctly, and its old contents there are
        // overwritten.
        grid.canvas = *scratch;
        grid.canvas.width = canvasSize;
        grid.canvas.height = canvasSize;
    } else {
        if (own.Initialize(canvasSize, canvasSize, 32) != 0)
            return;
        grid.canvas = *own.Image();
    }
    RV_Graphics gfx;
    if (gfx.AttachToImage(&grid.canvas) != 0)
        return;
    gfx.SetBezierTolerance(4.0f);
    gfx.SetViewMode(RV_viewMode::kCentred);

    // The last grid line would land one past the canvas: 16 * 128 / 16 = 128 is held to 127.
    grid.pixelOf.resize(static_cast<size_t>(grid.cols));
    for (int i = 0; i <= grid.cells; ++i)
        grid.pixelOf[static_cast<size_t>(i)] =
            std::min(canvasSize - 1, std::max(0, Round(static_cast<float>(i * canvasSize) / grid.cells)));

    for (int index = fMesh.GetNumShapes() - 1; index >= 0; --index) {
        M_Shape* shape = fMesh.GetShape(index);
        if (shape && shape->fHasFill)
            InflateShape(grid, gfx, shape, index, fullQuality);
    }
    f3DMesh->RebuildEdgeList();
}

// Draws the shape as a mask, turns the blurred mask into heights, and adds its points in a fixed
// order: front grid, back grid, then the crossings and fan centres made by the cells. Corner() and
// the texture mapping count on that order.
void MeshLayer::InflateShape(InflateGrid& grid, RV_Graphics& gfx, M_Shape* shape, int index, bool fullQuality)
{
    RV_Vector2 lo, hi;
    CollectFillOutline(shape, grid.beziers, &lo, &hi);
    const float extent = std::max(hi.x - lo.x, hi.y - lo.y);
    // An empty outline leaves the box inverted and the extent negative. Written as a negated test,
    // this also turns away NaN, and it comes before the material so that a skipped shape leaves
    // none behind.
    if (grid.beziers.empty() || !(extent > 1e-9f))
        return;
    MaterialFromShape(shape, index, false);
    f3DMaterial = f3DMesh->CountMaterials() - 1;
    // The shape fills the central 91% of the canvas.
    grid.centre = RV_Vector3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, 0.0f);
    // The canvas spans 2 / zoom units: an extent of 10 gives zoom 0.182 and a canvas 10.99 units
    // wide. The margin keeps the outermost grid points outside the shape, so its rim closes within
    // the grid.
    grid.zoom = 1.82f / extent;

    gfx.SetViewOffset(-grid.centre.x, -grid.centre.y);
    gfx.SetViewZoom(grid.zoom);
    gfx.BeginDraw();
    // The canvas still holds the previous shape, so it is cleared first. White on zero gives the
    // red mask and the alpha that the blur and the heights read.
    gfx.Clear(0, 0, 0, 0);
    gfx.SetColor(255, 255, 255, 255);
    gfx.BeginShape();
    for (size_t k = 0; k < grid.beziers.size(); k += 4)
        gfx.AddBezier(&grid.beziers[k]);
    gfx.EndShape();
    gfx.EndDraw();
    PyramidBlur(&grid.canvas, grid.canvas.width / 2);

    InflateHeights(grid, shape->f3DThickness.value, fullQuality);
    grid.base = f3DMesh->CountPoints();
    // Points outside the shape are added too, which keeps indices a plain row * cols + col. No
    // face uses them, because the cell outlines name only inside corners.
    for (int j = 0; j <= grid.cells; ++j)
        for (int i = 0; i <= grid.cells; ++i)
            f3DMesh->AddPoint(RV_Vector3(grid.WorldX(i), grid.WorldY(j), grid.Height(j, i)));
    grid.backBase = f3DMesh->CountPoints();
    for (int k = 0; k < grid.cols * grid.cols; ++k) {
        RV_Vector3 p = f3DMesh->Point(grid.base + k);
        p.z = -p.z;
        f3DMesh->AddPoint(p);
    }

    // Taken before the cells are added, so that texture indices are set on this shape's faces
    // only.
    const int faceBase = f3DMesh->CountFaces();
    f3DMesh->SetCurMaterial(f3DMaterial);
    for (int row = 0; row < grid.cells; ++row)
        for (int col = 0; col < grid.cells; ++col)
            AddInflateCell(grid, row, col);
    MapInflateTexture(shape, grid.base, faceBase);
}

void MeshLayer::CollectFillOutline(M_Shape* shape, std::vector<RV_Vector2>& beziers, RV_Vector2* lo,
                                   RV_Vector2* hi)
{
    beziers.clear();
    // An inverted box, so the first point sets both corners.
    lo->Set(1e30f, 1e30f);
    hi->Set(-1e30f, -1e30f);
    for (int e = shape->GetNumEdges() - 1; e >= 0; --e) {
        int c = -1, seg = -1;
        char flags = 0;
        shape->GetEdge(e, &c, &seg, &flags);
        M_Curve* curve = fMesh.GetCurve(c);
        // Edges with the lowest flag bit set are left out, as are dead ends, which enclose no
        // area.
        if ((flags & 1) || !curve || seg < 0 || seg >= curve->GetNumPoints() || curve->IsSegmentDeadEnd(seg))
            continue;
        RV_Vector2 cp[4];
        curve->GetControlPoints(seg, cp, true);
        // The box takes in the handles as well as the curve. A Bezier segment stays within the
        // hull of its control points, so the box may be larger than the outline but not smaller.
        for (const RV_Vector2& p : cp) {
            lo->Set(std::min(lo->x, p.x), std::min(lo->y, p.y));
            hi->Set(std::max(hi->x, p.x), std::max(hi->y, p.y));
            beziers.push_back(p);
        }
    }
}

void MeshLayer::InflateHeights(InflateGrid& grid, float thickness, bool fullQuality)
{
    const RV_image& canvas = grid.canvas;
    grid.z.resize(static_cast<size_t>(grid.cols * grid.cols));
    for (int j = 0; j <= grid.cells; ++j) {
        for (int i = 0; i <= grid.cells; ++i) {
            const RV_Point at = grid.Pixel(j, i);
            const uint8_t* px = canvas.pixels + static_cast<ptrdiff_t>(at.y) * canvas.rowBytes +
                                static_cast<ptrdiff_t>(at.x) * 4;
            // Red decides whether the point is inside and blurred alpha how high it is. Full alpha
            // gives 1.5 times the thickness; alpha 128 with thickness 2 gives 128 / 255 * 3, about
            // 1.51.
            grid.Height(j, i) = px[1] != 0 ? static_cast<float>(px[0]) / 255.0f * 1.5f * thickness : -0.5f;
        }
    }
    if (!fullQuality)
        return;
    // Each outside neighbour lowers an inside point by 30%, rounding the rim.
    for (int j = 1; j < grid.cells; ++j) {
        for (int i = 1; i < grid.cells; ++i) {
            // Changed in place, which is harmless to later points: a factor of 0.7 only draws the
            // height towards 0, so an inside point stays inside. Three outside neighbours leave
            // 0.343 of the height. The loops skip the border lines so that all eight neighbours
            // exist.
            float& h = grid.Height(j, i);
            if (!(h > -0.1f))
                continue;
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di)
                    if (grid.Height(j + dj, i + di) < -0.1f)
                        h *= 0.7f;
        }
    }
}

void MeshLayer::AddInflateCell(InflateGrid& grid, int row, int col)
{
    using Vertex = InflateGrid::Vertex;
    // The corner bits index the outline table. With only the two lower corners inside the cell is
    // 3: left crossing, lower left, lower right, right crossing.
    const int cell = (grid.Inside(row + 1, col) ? 1 : 0) | (grid.Inside(row + 1, col + 1) ? 2 : 0) |
                     (grid.Inside(row, col + 1) ? 4 : 0) | (grid.Inside(row, col) ? 8 : 0);
    if (cell == 0)
        return;
    const Vertex upperLeft = grid.Corner(row, col), upperRight = grid.Corner(row, col + 1),
                 lowerRight = grid.Corner(row + 1, col + 1), lowerLeft = grid.Corner(row + 1, col);
    if (cell == kFullCell) {
        // Two triangles a side, split from upper left to lower right. The back pair runs the other
        // way round so that it faces away from the front.
        f3DMesh->AddFace(upperLeft.front, lowerRight.front, upperRight.front);
        f3DMesh->AddFace(upperLeft.front, lowerLeft.front, lowerRight.front);
        f3DMesh->AddFace(upperRight.back, lowerRight.back, upperLeft.back);
        f3DMesh->AddFace(lowerRight.back, lowerLeft.back, upperLeft.back);
        return;
    }
    // Crossings are added in outline order: the mesh numbers them as they come.
    const RV_image* canvas = &grid.canvas;
    const CellOutline& outline = kCellOutlines[cell];
    grid.poly.clear();
    const Vertex corners[4] = {upperLeft, upperRight, lowerRight, lowerLeft};  // in CellPoint order
    for (int k = 0; k < outline.count; ++k) {
        const CellPoint point = outline.points[k];
        // Corners come before kTop in the enum, so a value below it is also a valid index into
        // `corners`.
        if (point < kTop) {
            grid.poly.push_back(corners[point]);
            continue;
        }
        int crossing = -1;
        switch (point) {
            case kTop:
                crossing =
                    MarchingSquaresCrossingPointH(canvas, grid.Pixel(row, col), grid.Pixel(row, col + 1),
                                                  grid.WorldY(row), grid.zoom, grid.centre);
                break;
            case kBottom:
                crossing = MarchingSquaresCrossingPointH(canvas, grid.Pixel(row + 1, col),
                                                         grid.Pixel(row + 1, col + 1), grid.WorldY(row + 1),
                                                         grid.zoom, grid.centre);
                break;
            case kLeft:
                crossing =
                    MarchingSquaresCrossingPointV(canvas, grid.Pixel(row, col), grid.Pixel(row + 1, col),
                                                  grid.WorldX(col), grid.zoom, grid.centre);
                break;
            case kRight:
                crossing = MarchingSquaresCrossingPointV(canvas, grid.Pixel(row, col + 1),
                                                         grid.Pixel(row + 1, col + 1), grid.WorldX(col + 1),
                                                         grid.zoom, grid.centre);
                break;
            default:
                break;
        }
        // The same index on both sides joins front and back along the rim, leaving no gap between
        // them.
        grid.poly.push_back(Vertex{crossing, crossing});
    }
    AddInflatePiece(grid);
}

// Turns the outline in `poly` into faces on both sides. It has three to six points, since empty
// and full cells return before it is filled.
void MeshLayer::AddInflatePiece(const InflateGrid& grid)
{
    const std::vector<InflateGrid::Vertex>& poly = grid.poly;
    if (poly.size() == 3) {
        f3DMesh->AddFace(poly[0].front, poly[1].front, poly[2].front);
        f3DMesh->AddFace(poly[2].back, poly[1].back, poly[0].back);
        return;
    }
    // Larger pieces fan round their centre, front and back.
    RV_Vector3 centre;
    // Averaging the front points puts the centre between rim and surface: two corners at height 2
    // and two crossings at 0 give 1. The back centre is its mirror image.
    for (const InflateGrid::Vertex& v : poly)
        centre += f3DMesh->Point(v.front);
    centre /= static_cast<float>(poly.size());
    const int front = f3DMesh->AddPoint(centre);
    const int back = f3DMesh->AddPoint(RV_Vector3(centre.x, centre.y, -centre.z));
    for (size_t k = 0; k < poly.size(); ++k) {
        const InflateGrid::Vertex& from = poly[k];
        // The modulo joins the last point to the first, closing the fan.
        const InflateGrid::Vertex& to = poly[(k + 1) % poly.size()];
        f3DMesh->AddFace(front, from.front, to.front);
        f3DMesh->AddFace(to.back, from.back, back);
    }
}

// Texture points: the shape's box mapped through its effect handles, one per point from `base`.
void MeshLayer::MapInflateTexture(M_Shape* shape, int base, int faceBase)
{
    // Counted after the cells are done, so the crossings and fan centres get texture points as
    // well.
    const int count = f3DMesh->CountPoints();
    RV_Vector3 bLo(1e30f, 1e30f, 1e30f), bHi(-1e30f, -1e30f, -1e30f);
    // Grid points outside the outline are included, so the box is the whole canvas square, not
    // just the shape: an extent of 10 gives a side of 10.99.
    for (int k = base; k < count; ++k) {
        const RV_Vector3 p = f3DMesh->Point(k);
        bLo.Set(std::min(bLo.x, p.x), std::min(bLo.y, p.y), std::min(bLo.z, p.z));
        bHi.Set(std::max(bHi.x, p.x), std::max(bHi.y, p.y), std::max(bHi.z, p.z));
    }
    const float w = bHi.x - bLo.x, h = bHi.y - bLo.y;
    for (int k = base; k < count; ++k) {
        const RV_Vector3 p = f3DMesh->Point(k);
        // A box without width or height maps to 0 instead of dividing by zero. v is measured from
        // the top, so it grows downwards.
        const float u = w > 0.0f ? (p.x - bLo.x) / w : 0.0f;
        const float v = h > 0.0f ? (bHi.y - p.y) / h : 0.0f;
        f3DMesh->AddTexturePoint(EffectMapped(shape, u, v));
    }
    for (int f = faceBase; f < f3DMesh->CountFaces(); ++f) {
        M_Face3D* face = f3DMesh->Face(f);
        // Point indices serve as texture indices. That holds only while the mesh has one texture
        // point for each point, in the same order, so anything adding points after this has to add
        // texture points too.
        face->t1 = face->p1;
        face->t2 = face->p2;
        face->t3 = face->p3;
        face->t4 = face->p4;
    }
}
