// Picking in the editing view: what lies under a pixel is found by drawing each candidate in white
// over black into the view's own surface (view transform and the layer's full transform, no
// anti-aliasing, Bezier tolerance 10) and asking the surface whether the drawing reached the pick
// window around the pixel. The view's picture is overwritten; callers redraw.
#include "src/quroview.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/m_style.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_matrix.h"
#include "src/scripting/rv_pkg_quro.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Shared by BeginPickPass and FloodSelect, so a curve is flattened the same way in a pick and in a
// flood.
constexpr float kPickBezierTolerance = 10.0f;
// PickShape puts this in force through QualityScope. It replaces the global flags instead of
// adding to them, so whatever else the view had switched on is off while the candidates are drawn.
constexpr int32_t kPickShapeQuality = QuroLayer::QUALITY_FILLS | QuroLayer::QUALITY_STROKES;  // 12
constexpr int32_t kPickFaceQuality = QuroLayer::QUALITY_FILLS | QuroLayer::QUALITY_IMAGES;    // 20

// The shape limit of the shape picks: lastShape when 0 <= lastShape < count - 1, else count - 1.
int LastShapeIndex(int lastShape, int count)
{
    // With 5 shapes a lastShape of 2 gives 2, so shapes 0 to 2 are tried; -1, 4 and 9 give 4, the
    // whole list. An empty mesh gives -1, and the callers' loops (i <= last) then draw nothing.
    return (lastShape >= 0 && lastShape < count - 1) ? lastShape : count - 1;
}

// Calls visit(curve index, segment index) for every segment the skip rules leave: the whole curve
// skipCurve when skipSegment, from and to are all -1; otherwise, in skipCurve only, skipSegment and
// every segment from .. to. visit returns true to stop; the result says whether it stopped.
template <typename Visit>
bool ForEachUnskippedSegment(M_Mesh* mesh, int skipCurve, int skipSegment, int from, int to, Visit&& visit)
{
    // A skipCurve of -1 matches no curve, which is how FloodSelect, passing -1 four times, gets
    // every segment visited.
    const bool skipWholeCurve = skipSegment == -1 && from == -1 && to == -1;
    for (int c = 0; c < mesh->GetNumCurves(); ++c) {
        if (c == skipCurve && skipWholeCurve)
            continue;
        M_Curve* curve = mesh->GetCurve(c);
        for (int s = 0; s < curve->GetNumSegments(); ++s) {
            // Both ends of the range are included. With skipSegment 4, from 1 and to 2, segments
            // 1, 2 and 4 of skipCurve are passed over while 0 and 3 are visited. A range of -1 ..
            // -1 removes nothing, because s starts at 0.
            if (c == skipCurve && (s == skipSegment || (from <= s && s <= to)))
                continue;
            if (visit(c, curve, s))
                return true;
        }
    }
    return false;
}

// Sets and restores the global quality flags around a pick.
class QualityScope {
public:
    // The destructor does the restoring, so the early returns in PickShape and PickFace need no
    // code for it. The object has to outlive the last draw of its pick.
    explicit QualityScope(int32_t flags) : fSaved(QuroGlobals::QualityFlags)
    {
        QuroGlobals::QualityFlags = flags;
    }
    ~QualityScope() { QuroGlobals::QualityFlags = fSaved; }
    // A copy would write the saved flags back a second time, perhaps over a value set since.
    QualityScope(const QualityScope&) = delete;
    QualityScope& operator=(const QualityScope&) = delete;

private:
    int32_t fSaved;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The standard pass
// ---------------------------------------------------------------------------------------------

bool QuroView::BeginPickPass(QuroLayer* layer, RV_Point pt, int tolerance, bool picking)
{
    // On false nothing has been begun or pushed, and the caller must not call EndPickPass. On true
    // it must call it exactly once.
    if (!AttachSurface() || !PrepareScratch())
        return false;
    fPictureSpoiled = true;
    fGraphics.Clear(RV_ColorOps::Black);
    // PickEdgeAlongLine passes false: it reads the drawn pixels themselves afterwards and has no
    // single point to put a window around.
    if (picking)
        fGraphics.BeginPicking(pt, tolerance);
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();
    // The layer's matrix goes on top of a pushed state, so the Pop in EndPickPass takes it off
    // again and the next layer's pass does not inherit it.
    fGraphics.Push();
    RV_Matrix worldFromLayer;
    // Taken at the current frame, so an animated layer is picked where it stands now.
    layer->GetFullTransform(fDoc->CurFrame(), &worldFromLayer, fDoc);
    fGraphics.ApplyMatrix(worldFromLayer);
    fGraphics.SetColor(RV_ColorOps::White);
    fGraphics.SetDrawMode(1);
    fGraphics.SetPenWidth(1);
    fGraphics.SetBezierTolerance(kPickBezierTolerance);
    // PickEdgeAlongLine looks for fully white pixels; smoothed edges would be grey and slip
    // through its test.
    fGraphics.SetSmoothing(false);
    return true;
}

void QuroView::EndPickPass()
{
    // The reverse of BeginPickPass: Push came after BeginDraw, so Pop comes before EndDraw.
    fGraphics.Pop();
    fGraphics.EndDraw();
}

// The shape in plain white, unselected, through the layer's own shape drawing; bare also leaves out
// the shape's effects and inherited styles. Every field is put back after the call.
void QuroView::DrawShapeForPick(MeshLayer* layer, int index, bool bare)
{
    M_Shape* shape = layer->Mesh()->GetShape(index);
    if (!shape)
        return;
    // The style is changed in place through this reference, so until the last line the document's
    // own shape carries the pick colours. A new return in between would leave it white and
    // unselected for good.
    M_Style& own = shape->fMyStyle;
    const bool selected = shape->fSelected;
    const bool defineFill = own.fDefineFillCol;
    const bool defineLine = own.fDefineLineCol;
    const rgb_color fill = own.fFillCol.value;
    const rgb_color line = own.fLineCol.value;
    shape->fSelected = false;
    own.fDefineFillCol = true;
    own.fDefineLineCol = true;
    own.fFillCol.value = RV_ColorOps::White;
    own.fLineCol.value = RV_ColorOps::White;
    std::unique_ptr<M_ShapeStyle> effects[3];
    M_Style* inherited = nullptr;
    M_Style* inherited2 = nullptr;
    if (bare) {
        // The effects are moved, so the locals own them during the drawing and the style holds
        // null. The inherited styles are plain pointers: they are set aside and nulled, and the
        // styles they point to are not touched.
        effects[0] = std::move(own.fFillEffect1);
        effects[1] = std::move(own.fFillEffect2);
        effects[2] = std::move(own.fLineEffect);
        inherited = shape->fInheritedStyle;
        inherited2 = shape->fInheritedStyle2;
        shape->fInheritedStyle = nullptr;
        shape->fInheritedStyle2 = nullptr;
    }
    QuroLayerDrawMode mode;
    mode.fType = kDrawCurrent;
    layer->DrawShape(index, fDoc, &fGraphics, fScratchImage.Image(), mode, false, nullptr, nullptr);
    if (bare) {
        own.fFillEffect1 = std::move(effects[0]);
        own.fFillEffect2 = std::move(effects[1]);
        own.fLineEffect = std::move(effects[2]);
        shape->fInheritedStyle = inherited;
        shape->fInheritedStyle2 = inherited2;
    }
    shape->fSelected = selected;
    own.fDefineFillCol = defineFill;
    own.fDefineLineCol = defineLine;
    own.fFillCol.value = fill;
    own.fLineCol.value = line;
}

// ---------------------------------------------------------------------------------------------
// Points and edges
// ---------------------------------------------------------------------------------------------

int QuroView::PickPoint(RV_Point pt, int tolerance)
{
    // Points are tried in index order and the loop ends at the first hit, so of two points on the
    // same spot the lower index is returned. A selected layer that is no vector layer, a pass that
    // cannot begin and a miss are all reported as -1.
    MeshLayer* layer = fDoc ? ScriptInterface::LayerAsVector(fDoc->SelLayer()) : nullptr;
    if (!layer || !BeginPickPass(layer, pt, tolerance, true))
        return -1;
    M_Mesh* mesh = layer->Mesh();
    int hit = -1;
    for (int i = 0; i < mesh->GetNumPoints() && hit < 0; ++i) {
        const M_Point* point = mesh->GetPoint(i);
        fGraphics.DrawMarker(point->fPos.x, point->fPos.y);
        if (fGraphics.Pick())
            hit = i;
    }
    EndPickPass();
    return hit;
}

// The range goes in as -1 .. -1, so *segment decides what is skipped: at -1 the whole of *curve,
// otherwise that one segment of it.
void QuroView::PickEdge(RV_Point pt, int* curve, int* segment, int tolerance)
{
    PickEdge(pt, fDoc ? fDoc->SelLayer() : nullptr, curve, segment, tolerance, -1, -1);
}

void QuroView::PickEdge(RV_Point pt, QuroLayer* layer, int* curve, int* segment, int tolerance, int from,
                        int to)
{
    MeshLayer* vector = fDoc ? ScriptInterface::LayerAsVector(layer) : nullptr;
    if (!vector || !curve || !segment)
        return;
    // curve and segment carry the skip values in and the result out, so they are saved before
    // being reset. The reset comes before the pass, so a pass that cannot begin reads as a miss. A
    // caller with nothing to skip passes -1 in both.
    const int skipCurve = *curve;
    const int skipSegment = *segment;
    *curve = -1;
    *segment = -1;
    if (!BeginPickPass(vector, pt, tolerance, true))
        return;
    ForEachUnskippedSegment(vector->Mesh(), skipCurve, skipSegment, from, to,
                            [&](int c, M_Curve* crv, int s) {
                                RV_Vector2 p[4];
                                crv->GetControlPoints(s, p, true);
                                fGraphics.DrawBezier(p);
                                // Asked after each segment, so a hit belongs to the one just
                                // drawn. Stopping there makes the lowest curve, and in it the
                                // lowest segment, win.
                                if (!fGraphics.Pick())
                                    return false;
                                *curve = c;
                                *segment = s;
                                return true;
                            });
    EndPickPass();
}

RV_Point QuroView::PickEdgeAlongLine(RV_Point from, RV_Point to, int* curve, int* segment, int rangeFrom,
                                     int rangeTo)
{
    return PickEdgeAlongLine(from, to, fDoc ? fDoc->SelLayer() : nullptr, curve, segment, rangeFrom, rangeTo);
}

// The layer is drawn once; then the 3 x 3 pixels around 3 L + 1 evenly spaced positions of the line
// (L its length in pixels) are read, and the first fully white one is picked exactly.
RV_Point QuroView::PickEdgeAlongLine(RV_Point from, RV_Point to, QuroLayer* layer, int* curve, int* segment,
                                     int rangeFrom, int rangeTo)
{
    MeshLayer* vector = fDoc ? ScriptInterface::LayerAsVector(layer) : nullptr;
    if (!vector || !curve || !segment || !BeginPickPass(vector, from, 0, false))
        return from;
    // curve and segment are left as they came in: the PickEdge call below has to skip the same
    // segments as this drawing.
    ForEachUnskippedSegment(vector->Mesh(), *curve, *segment, rangeFrom, rangeTo,
                            [&](int, M_Curve* crv, int s) {
                                RV_Vector2 p[4];
                                crv->GetControlPoints(s, p, true);
                                fGraphics.DrawBezier(p);
                                return false;
                            });
    EndPickPass();

    const float dx = static_cast<float>(to.x - from.x);
    const float dy = static_cast<float>(to.y - from.y);
    // From (0, 0) to (3, 4) the length is 5, so n is 15 and 16 positions are tried, 0.2 apart in x
    // and about 0.267 in y. If both ends coincide, n is 0, the steps are set to 0 instead of
    // dividing by it, and one position is tried.
    const long n = std::lround(3.0f * std::sqrt(dx * dx + dy * dy));
    const float stepX = n > 0 ? dx / static_cast<float>(n) : 0.0f;
    const float stepY = n > 0 ? dy / static_cast<float>(n) : 0.0f;
    for (long k = 0; k <= n; ++k) {
        const float px = static_cast<float>(from.x) + stepX * static_cast<float>(k);
        const float py = static_cast<float>(from.y) + stepY * static_cast<float>(k);
        for (int i = -1; i <= 1; ++i) {
            for (int j = -1; j <= 1; ++j) {
                const RV_Point q(static_cast<int>(std::lround(px + static_cast<float>(i))),
                                 static_cast<int>(std::lround(py + static_cast<float>(j))));
                if (fGraphics.IsFullWhite(q)) {
                    // The common white drawing cannot tell which segment owns a pixel, so PickEdge
                    // draws them again one at a time around q. That overwrites the picture being
                    // searched, so the search has to end here.
                    PickEdge(q, layer, curve, segment, 2, rangeFrom, rangeTo);
                    return q;
                }
            }
        }
    }
    *curve = -1;
    *segment = -1;
    return from;
}

// ---------------------------------------------------------------------------------------------
// Shapes and layers
// ---------------------------------------------------------------------------------------------

int QuroView::PickShape(RV_Point pt, int lastShape, int tolerance)
{
    MeshLayer* layer = fDoc ? ScriptInterface::LayerAsVector(fDoc->SelLayer()) : nullptr;
    if (!layer)
        return -1;
    QualityScope quality(kPickShapeQuality);
    if (!BeginPickPass(layer, pt, tolerance, true))
        return -1;
    const int last = LastShapeIndex(lastShape, layer->Mesh()->GetNumShapes());
    int hit = -1;
    // There is no early stop: a later hit replaces an earlier one, and the highest index under the
    // pixel is returned. A caller passing its last answer minus one gets the next shape below:
    // after 3, shapes 0 to 2 are tried, and after 0 the resulting -1 opens the whole list again.
    for (int i = 0; i <= last; ++i) {
        DrawShapeForPick(layer, i, true);
        if (fGraphics.Pick())
            hit = i;
    }
    EndPickPass();
    return hit;
}

namespace {

// Asks pick of every fully visible layer of a list (the document's or a group's), in order: the last
// layer that answers wins, or with firstWins the first.
template <class List, class Pick>
auto WalkVisibleLayers(QuroDoc* doc, List* list, bool firstWins, Pick pick) -> decltype(pick(nullptr))
{
    // decltype takes the type of the call without running it, so one walk can return shapes or
    // layers. Null means no hit, so pick has to return a pointer.
    decltype(pick(nullptr)) hit = nullptr;
    for (int i = 0; i < list->CountLayers(); ++i) {
        QuroLayer* layer = list->Layer(i);
        // A group that is not visible is skipped as a whole; its children are not asked.
        if (!layer || !layer->IsFullyVisible(doc, false, false, -1))
            continue;
        if (auto found = pick(layer)) {
            hit = found;
            if (firstWins)
                break;
        }
    }
    return hit;
}

}  // namespace

M_Shape* QuroView::PickGlobalShape(RV_Point pt, int lastShape, int tolerance)
{
    if (!fDoc)
        return nullptr;
    // A group comes back through the overload below, which walks its children in the same way, so
    // the last hit in the whole tree wins. Each vector layer clears the surface for a pass of its
    // own; what survives between layers is the pointer, not the pixels.
    return WalkVisibleLayers(fDoc, fDoc, false, [&](QuroLayer* layer) {
        return PickGlobalShape(pt, layer, lastShape, tolerance);
    });
}

M_Shape* QuroView::PickGlobalShape(RV_Point pt, QuroLayer* layer, int lastShape, int tolerance)
{
    if (!fDoc || !layer)
        return nullptr;
    if (GroupLayer* group = ScriptInterface::LayerAsGroup(layer)) {
        // lastShape is handed down unchanged and limits the shape index in each vector layer
        // separately.
        return WalkVisibleLayers(fDoc, group, false, [&](QuroLayer* child) {
            return PickGlobalShape(pt, child, lastShape, tolerance);
        });
    }
    MeshLayer* vector = ScriptInterface::LayerAsVector(layer);
    if (!vector || !BeginPickPass(vector, pt, tolerance, true))
        return nullptr;
    M_Mesh* mesh = vector->Mesh();
    const int last = LastShapeIndex(lastShape, mesh->GetNumShapes());
    M_Shape* hit = nullptr;
    for (int i = 0; i <= last; ++i) {
        // Not bare, unlike PickShape: effects and inherited styles take part here, and the global
        // quality flags stay as they are.
        DrawShapeForPick(vector, i, false);
        if (fGraphics.Pick())
            hit = mesh->GetShape(i);
    }
    EndPickPass();
    return hit;
}

QuroLayer* QuroView::PickGlobalLayer(RV_Point pt, int tolerance)
{
    if (!fDoc)
        return nullptr;
    return WalkVisibleLayers(fDoc, fDoc, false,
                             [&](QuroLayer* layer) { return PickGlobalLayer(pt, layer, tolerance); });
}

QuroLayer* QuroView::PickGlobalLayer(RV_Point pt, QuroLayer* layer, int tolerance)
{
    if (!fDoc || !layer)
        return nullptr;
    if (GroupLayer* group = ScriptInterface::LayerAsGroup(layer))
        return WalkVisibleLayers(fDoc, group, false,
                                 [&](QuroLayer* child) { return PickGlobalLayer(pt, child, tolerance); });
    MeshLayer* vector = ScriptInterface::LayerAsVector(layer);
    if (!vector || !BeginPickPass(vector, pt, tolerance, true))
        return nullptr;
    QuroLayer* hit = nullptr;
    // One hit is enough to name the layer, so the loop stops there. Which layer wins is settled by
    // the walk, where a later one replaces it.
    for (int i = 0; i < vector->Mesh()->GetNumShapes() && !hit; ++i) {
        DrawShapeForPick(vector, i, false);
        if (fGraphics.Pick())
            hit = vector;
    }
    EndPickPass();
    return hit;
}

// Unlike the shape and layer picks, the earliest layer and the earliest curve win.
QuroLayer* QuroView::PickGlobalEdge(RV_Point pt, int* curve, int* segment, int tolerance)
{
    if (!fDoc || !curve || !segment)
        return nullptr;
    *curve = -1;
    *segment = -1;
    // The walk has to stop at the first hit: PickEdge resets curve and segment when it starts, so
    // asking one more layer would wipe the indices just found.
    return WalkVisibleLayers(fDoc, fDoc, true, [&](QuroLayer* layer) {
        return PickGlobalEdge(pt, layer, curve, segment, tolerance);
    });
}

QuroLayer* QuroView::PickGlobalEdge(RV_Point pt, QuroLayer* layer, int* curve, int* segment, int tolerance)
{
    if (!fDoc || !layer || !curve || !segment)
        return nullptr;
    if (GroupLayer* group = ScriptInterface::LayerAsGroup(layer)) {
        return WalkVisibleLayers(fDoc, group, true, [&](QuroLayer* child) {
            return PickGlobalEdge(pt, child, curve, segment, tolerance);
        });
    }
    if (!ScriptInterface::LayerAsVector(layer))
        return nullptr;
    // Within a walk both indices arrive as -1, from the reset at its start or from the miss in the
    // layer before, so no segment is skipped.
    PickEdge(pt, layer, curve, segment, tolerance, -1, -1);
    return *curve >= 0 && *segment >= 0 ? layer : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Bones, faces, regions
// ---------------------------------------------------------------------------------------------

int QuroView::PickBone(RV_Point pt, RV_Vector2 vec, QuroLayer* boneLayer, bool drawnOnly, int tolerance)
{
    BoneLayer* bones =
        fDoc && boneLayer && boneLayer->IsBoneType() ? ScriptInterface::LayerAsBone(boneLayer) : nullptr;
    if (!bones || !BeginPickPass(bones, pt, tolerance, true))
        return -1;
    M_Skeleton* skeleton = bones->Skeleton();
    const int frame = fDoc->CurFrame();
    const char* tool = fDoc->CurrentTool();
    auto toolIs = [tool](const char* name) { return tool && std::strcmp(tool, name) == 0; };
    // Bone-posing tools see the posed skeleton at frame 0 too; the set-up tools see the rest pose.
    const bool posed =
        frame > 0 || toolIs("RV_ManipulateBones") || toolIs("RV_OffsetBone") || toolIs("RV_BoneStrength");
    // One loop gathers two answers: the last bone whose outline reached the pick window, and the
    // bone nearest to vec. The outline takes precedence, and nearest serves when drawnOnly is
    // false. vec is measured against transformed bone ends, so it must be in the layer's space,
    // while pt is a pixel.
    int drawn = -1;
    int nearest = -1;
    float best = 1000000.0f;
    for (int i = 0; i < skeleton->GetNumBones(); ++i) {
        M_Bone* bone = skeleton->GetBone(i);
        if (!bone)
            continue;
        // Skipped before both tests, so a hidden bone cannot come back as the nearest one either.
        if (QuroGlobals::HideControlledBones && frame > 0 &&
            (bone->fAngleControlParent >= 0 || bone->fPosControlParent >= 0 || bone->fBoneDynamics.value))
            continue;
        const RV_Matrix& layerFromBone = posed ? bone->fMovedMatrix : bone->fRestMatrix;
        const float length = bone->fLength;
        RV_Vector2 base(0.0f, 0.0f);
        RV_Vector2 tip(length, 0.0f);
        // A bone of length 2 gets its side corners at (0.15, 0.15) and (0.15, -0.15), a narrow
        // kite that is widest near the base. Transform changes its argument, so the four points
        // are in layer space afterwards.
        RV_Vector2 side1(0.075f * length, 0.075f * length);
        RV_Vector2 side2(0.075f * length, -0.075f * length);
        layerFromBone.Transform(base);
        layerFromBone.Transform(tip);
        layerFromBone.Transform(side1);
        layerFromBone.Transform(side2);
        const RV_Vector2 lines[6][2] = {{base, tip},   {base, side1}, {side1, tip},
                                        {base, side2}, {side2, tip},  {side1, side2}};
        for (const auto& line : lines)
            fGraphics.DrawLine(line[0].x, line[0].y, line[1].x, line[1].y);
        if (fGraphics.Pick())
            drawn = i;

        const RV_Vector2 axis = tip - base;
        float distance;
        // Distance to the bone as a line with two ends. With base (0, 0) and tip (2, 0), vec (-1,
        // 0) lies behind the base and is 1 away, (3, 0) lies past the tip and is 1 away, and (1,
        // 0.5) lies between them: cross product 1 over length 2 gives 0.5. A bone of no length
        // fails both tests and is measured from its base.
        if ((vec - base).Dot(base - tip) > 0.0f) {
            distance = (vec - base).Mag();
        } else if ((vec - tip).Dot(tip - base) > 0.0f) {
            distance = (vec - tip).Mag();
        } else {
            const float len = axis.Mag();
            const RV_Vector2 rel = vec - base;
            distance = len > 0.0f ? std::fabs(axis.x * rel.y - axis.y * rel.x) / len : rel.Mag();
        }
        // The strict comparison keeps the earlier bone when two are equally near.
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    EndPickPass();
    if (drawn >= 0)
        return drawn;
    return drawnOnly ? -1 : nearest;
}

// The 3D layer is drawn with a depth pick around the point; the layer reports the face it hit.
int QuroView::PickFace(RV_Point pt, int tolerance)
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    // The type test must come first: the static_cast to Mesh3DLayer below relies on it.
    if (!layer || layer->LayerType() != QuroLayer::LT_3D || !AttachSurface() || !PrepareScratch())
        return -1;
    QualityScope quality(kPickFaceQuality);
    fPictureSpoiled = true;
    // DrawMe is given the view's own status object, so it starts from 0 here and the former bits
    // are put back afterwards, also when there is no 3D raster and the answer stays -1.
    const int32_t savedStatus = fDrawStatus.fStatus;
    fDrawStatus.fStatus = 0;
    int face = -1;
    if (fGraphics.Raster3D()) {
        fGraphics.SetViewMode(RV_viewMode::kCentred);
        fGraphics.Clear(RV_ColorOps::Black);
        fGraphics.BeginDraw();
        fGraphics.BeginZPicking(pt, tolerance);
        fDoc->SetCurView(this);
        fDoc->SetCurrentStereoView(STEREO_VIEW_NONE);
        QuroLayerDrawMode mode;
        mode.fType = kDrawPickFaces;
        layer->DrawMe(fDoc, &fGraphics, fScratchImage.Image(), &mode, layer, &fDrawStatus, nullptr);
        fGraphics.EndDraw();
        face = static_cast<Mesh3DLayer*>(layer)->PickedFace();
    }
    fDrawStatus.fStatus = savedStatus;
    return face;
}

// The curves are drawn in red on transparent black and the click flooded white; a region that reaches
// the image border is open. Otherwise every segment with flooded pixels within radius of its midpoint
// selects its points.
void QuroView::FloodSelect(RV_Point pt, int radius)
{
    MeshLayer* layer = fDoc ? ScriptInterface::LayerAsVector(fDoc->SelLayer()) : nullptr;
    if (!layer)
        return;
    M_Mesh* mesh = layer->Mesh();
    // Done before anything can fail, so a click that floods nothing or lands in an open region
    // ends with an empty selection.
    mesh->SelectNone();
    if (!AttachSurface() || !PrepareScratch())
        return;
    fPictureSpoiled = true;
    fGraphics.Clear(0, 0, 0, 0);
    fGraphics.SetViewMode(RV_viewMode::kCentred);
    fGraphics.BeginDraw();
    fGraphics.Push();
    RV_Matrix worldFromLayer;
    layer->GetFullTransform(fDoc->CurFrame(), &worldFromLayer, fDoc);
    fGraphics.ApplyMatrix(worldFromLayer);
    // Red leaves the green byte at 0, as the cleared background does, while the white flood sets
    // it. The search around the midpoints depends on that difference, so the white lines of
    // BeginPickPass would not serve here.
    fGraphics.SetColor(255, 0, 0, 255);
    fGraphics.SetDrawMode(1);
    fGraphics.SetPenWidth(1);
    fGraphics.SetBezierTolerance(kPickBezierTolerance);
    fGraphics.SetSmoothing(false);
    ForEachUnskippedSegment(mesh, -1, -1, -1, -1, [&](int, M_Curve* curve, int s) {
        RV_Vector2 p[4];
        curve->GetControlPoints(s, p, true);
        fGraphics.DrawBezier(p);
        return false;
    });
    fGraphics.SetColor(255, 255, 255, 255);
    auto finish = [this] {
        fGraphics.Pop();
        fGraphics.EndDraw();
    };
    if (!fGraphics.FloodFill(pt.x, pt.y)) {
        finish();
        return;
    }
    const int w = fGraphics.Width();
    const int h = fGraphics.Height();
    auto openAt = [this](int x, int y) {
        const uint8_t* p = fGraphics.PixelPtr(x, y);  // A, R, G, B
        return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
    };
    for (int y = 0; y < h; ++y) {
        const bool fullRow = y == 0 || y == h - 1;
        // The top and bottom rows are read pixel by pixel, the others at their two ends: with w =
        // 100 a middle row reads x = 0, then 99, then leaves the loop. Testing x == w - 1 also
        // keeps the step from being 0 when w is 1.
        for (int x = 0; x < w; x += (fullRow || x == w - 1) ? 1 : w - 1) {
            if (openAt(x, y)) {
                finish();
                return;
            }
        }
    }
    for (int c = 0; c < mesh->GetNumCurves(); ++c) {
        M_Curve* curve = mesh->GetCurve(c);
        for (int s = 0; s < curve->GetNumSegments(); ++s) {
            RV_Point centre;
            // The midpoint comes from the curve without the layer's transform, so the matrix must
            // still be pushed when it is mapped to the screen. That is why finish waits until
            // after this loop.
            fGraphics.WorldToScreen(curve->PointOnSegment(s, 0.5f, false), centre);
            bool flooded = false;
            // A radius of 2 reads a square of 5 x 5 pixels, clipped to the image, up to the first
            // flooded one. Byte 2 is green, which the red curves lack.
            for (int y = centre.y - radius; y <= centre.y + radius && !flooded; ++y) {
                for (int x = centre.x - radius; x <= centre.x + radius && !flooded; ++x) {
                    if (x >= 0 && y >= 0 && x < w && y < h && fGraphics.PixelPtr(x, y)[2] != 0)
                        flooded = true;
                }
            }
            if (!flooded)
                continue;
            if (M_Point* point = curve->GetPoint(s))
                point->fSelected = true;
            // The bound keeps s + 1 within the curve's points.
            if (s < curve->GetNumPoints() - 1) {
                if (M_Point* next = curve->GetPoint(s + 1))
                    next->fSelected = true;
            }
        }
    }
    finish();
}
