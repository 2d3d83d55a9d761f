// Where the shipped tools draw their marks (the selection's box, the select band, the shape to be,
// the freehand stroke, the held first point, the bone strength circles) over a layer with a
// transform of its own: on the layer's points and bones and under the mouse, as the layer's own
// shapes and points show, at frame 12 of keyed channels.
#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "src/quroview.h"
#include "tests/src/shipped_tools_fixture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kFrame = 12;
// A mark's pixels lie this near the line or point they stand for (pens are one pixel wide, the
// held point's square reaches two pixels out).
constexpr float kNear = 3.0f;

// The layer's channels at frame 0 and frame 24; the test reads their values at kFrame back.
struct Placement {
    const char* name;
    float tx, ty, turn, scale;
};

enum class Mark {
    kSelectionBox,  // RV_TranslatePoints: the box round the selected points
    kBand,          // RV_SelectPoints: the band from the press to the mouse
    kShapeToBe,     // RV_DrawRectangle: the filled box from the press to the mouse
    kStroke,        // RV_Freehand: the stroke along the mouse
    kHeldPoint,     // RV_AddPoint: the square of the first point, under the mouse
    kStrength,      // RV_BoneStrength: the circles round the selected bone's ends
};

struct Row {
    const char* name;
    Mark mark;
    Placement layer;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name << " on " << row.layer.name;
}

struct Segment {
    RV_Vector2 a, b;
};

float DistanceToSegment(RV_Vector2 p, const Segment& s)
{
    const float dx = s.b.x - s.a.x;
    const float dy = s.b.y - s.a.y;
    const float length2 = dx * dx + dy * dy;
    float t = length2 > 0.0f ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / length2 : 0.0f;
    t = std::fmax(0.0f, std::fmin(1.0f, t));
    return std::hypot(p.x - (s.a.x + t * dx), p.y - (s.a.y + t * dy));
}

// Even-odd inside test of a closed polygon.
bool Inside(RV_Vector2 p, const std::vector<RV_Vector2>& polygon)
{
    bool in = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const RV_Vector2& a = polygon[i];
        const RV_Vector2& b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

std::vector<Segment> Around(const std::vector<RV_Vector2>& polygon)
{
    std::vector<Segment> sides;
    for (size_t i = 0; i < polygon.size(); ++i)
        sides.push_back({polygon[i], polygon[(i + 1) % polygon.size()]});
    return sides;
}

RV_Vector2 Pixel(RV_Point p)
{
    return RV_Vector2(static_cast<float>(p.x), static_cast<float>(p.y));
}

class ToolOverlayTest : public ShippedToolsTest, public ::testing::WithParamInterface<Row> {
protected:
    // The layer keyed at frames 0 and 24 from the row's placement (twice its values at 24, so
    // frame 12 lies between), the document at frame 12.
    void PlaceTheLayer(QuroLayer* layer, const Placement& p)
    {
        layer->fTranslation.SetValue(0, RV_Vector3(0.0f, 0.0f, 0.0f));
        layer->fTranslation.SetValue(24, RV_Vector3(2.0f * p.tx, 2.0f * p.ty, 0.0f));
        layer->fRotationZ.SetValue(0, 0.0f);
        layer->fRotationZ.SetValue(24, 2.0f * p.turn);
        layer->fScale.SetValue(0, RV_Vector3(1.0f, 1.0f, 1.0f));
        layer->fScale.SetValue(24, RV_Vector3(2.0f * p.scale - 1.0f, 2.0f * p.scale - 1.0f, 1.0f));
        fDoc->SetCurFrame(kFrame);
        const RV_Vector3 t = layer->fTranslation.GetValue(kFrame);
        const RV_Vector3 s = layer->fScale.GetValue(kFrame);
        const float turn = layer->fRotationZ.GetValue(kFrame);
        fT = RV_Vector2(t.x, t.y);
        fS = RV_Vector2(s.x, s.y);
        fCos = std::cos(turn);
        fSin = std::sin(turn);
    }
    // A layer position as a view pixel: scaled, turned about the layer's origin, moved; then the
    // view at zoom 1, 240 pixels a unit, y up from the centre.
    RV_Vector2 ViewFromLayer(RV_Vector2 p) const
    {
        const float x = p.x * fS.x;
        const float y = p.y * fS.y;
        const float wx = fT.x + fCos * x - fSin * y;
        const float wy = fT.y + fSin * x + fCos * y;
        return RV_Vector2(240.0f + 240.0f * wx, 240.0f - 240.0f * wy);
    }
    RV_Vector2 LayerFromView(RV_Vector2 pixel) const
    {
        const float wx = (pixel.x - 240.0f) / 240.0f - fT.x;
        const float wy = (240.0f - pixel.y) / 240.0f - fT.y;
        return RV_Vector2((fCos * wx + fSin * wy) / fS.x, (-fSin * wx + fCos * wy) / fS.y);
    }
    // The four corners of the box between two layer positions, along the layer's axes, in pixels.
    std::vector<RV_Vector2> LayerBox(RV_Vector2 a, RV_Vector2 b) const
    {
        return {ViewFromLayer(a), ViewFromLayer(RV_Vector2(b.x, a.y)), ViewFromLayer(b),
                ViewFromLayer(RV_Vector2(a.x, b.y))};
    }

    // The pixels of `shown` that differ from `before` lie on the lines (or inside `filled`), and
    // every few pixels along each line some do.
    void ExpectMarksOn(const Screen& before, const Screen& shown, const std::vector<Segment>& lines,
                       const std::vector<RV_Vector2>& filled = {})
    {
        int changed = 0;
        int astray = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 480; ++x) {
                if (shown.At(x, y) == before.At(x, y))
                    continue;
                ++changed;
                const RV_Vector2 p(static_cast<float>(x), static_cast<float>(y));
                bool near = !filled.empty() && Inside(p, filled);
                for (const Segment& s : lines)
                    near = near || DistanceToSegment(p, s) <= kNear;
                if (!near && astray++ < 3)
                    ADD_FAILURE() << "a mark at (" << x << ", " << y << ") lies on none of its lines";
            }
        }
        EXPECT_EQ(astray, 0) << "of " << changed << " changed pixels";
        for (const Segment& s : lines) {
            const float length = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
            const int steps = std::max(1, static_cast<int>(length / 4.0f));
            int missing = 0;
            for (int i = 0; i <= steps; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(steps);
                const int cx = static_cast<int>(std::lround(s.a.x + t * (s.b.x - s.a.x)));
                const int cy = static_cast<int>(std::lround(s.a.y + t * (s.b.y - s.a.y)));
                bool seen = false;
                for (int y = std::max(0, cy - 2); y <= std::min(479, cy + 2) && !seen; ++y)
                    for (int x = std::max(0, cx - 2); x <= std::min(479, cx + 2) && !seen; ++x)
                        seen = shown.At(x, y) != before.At(x, y);
                missing += seen ? 0 : 1;
            }
            EXPECT_EQ(missing, 0) << "of " << steps + 1 << " places along (" << s.a.x << ", " << s.a.y
                                  << ") - (" << s.b.x << ", " << s.b.y << ")";
        }
    }

    RV_Vector2 fT, fS;
    float fCos = 1.0f, fSin = 0.0f;
};

// The press and the held mouse of the drags (view pixels), and the stroke's moves between them.
const RV_Point kPress(150, 170);
const RV_Point kHeld(310, 290);

TEST_P(ToolOverlayTest, TheMarksLieOnTheLayersPointsAndUnderTheMouse)
{
    const Row& row = GetParam();
    OpenView();
    if (row.mark == Mark::kSelectionBox) {
        // A rectangle drawn untransformed, then the layer placed and its points selected.
        Use("RV_DrawRectangle");
        Drag(RV_Point(180, 200), RV_Point(276, 260));
        ASSERT_EQ(Mesh()->GetNumPoints(), 4);
    }
    if (row.mark == Mark::kStrength) {
        AddBones();
        fBones->Skeleton()->GetBone(0)->fStrength = 0.1f;
        fDoc->SetSelLayer(fBones);
    }
    PlaceTheLayer(row.mark == Mark::kStrength ? static_cast<QuroLayer*>(fBones) : fLayer, row.layer);
    fView->DrawMe();

    std::vector<Segment> lines;
    std::vector<RV_Vector2> filled;
    Screen before, shown;
    switch (row.mark) {
        case Mark::kSelectionBox: {
            Mesh()->SelectAll();
            // A point tool without marks of its own shows the layer as the translate tool does.
            Use("RV_ScalePoints");
            fView->DrawMe();
            before = Shown();
            Use("RV_TranslatePoints");
            fView->DrawMe();
            shown = Shown();
            RV_Vector2 lo = Mesh()->GetPoint(0)->fPos, hi = lo;
            for (int i = 1; i < Mesh()->GetNumPoints(); ++i) {
                const RV_Vector2 p = Mesh()->GetPoint(i)->fPos;
                lo.Set(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y));
                hi.Set(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y));
            }
            lines = Around(LayerBox(lo, hi));
            break;
        }
        case Mark::kStrength: {
            // The bone from the layer's origin to (0.5, 0) selected; a bone tool without marks of
            // its own shows the bone layer as the strength tool does.
            M_Bone* bone = fBones->Skeleton()->GetBone(0);
            bone->fSelected = true;
            Use("RV_SelectBone");
            fView->DrawMe();
            before = Shown();
            Use("RV_BoneStrength");
            fView->DrawMe();
            shown = Shown();
            for (const RV_Vector2& end : {RV_Vector2(0.0f, 0.0f), RV_Vector2(bone->fLength, 0.0f)}) {
                std::vector<RV_Vector2> circle;
                for (int k = 0; k < 48; ++k) {
                    const float a = 6.2831855f * static_cast<float>(k) / 48.0f;
                    circle.push_back(ViewFromLayer(RV_Vector2(end.x + bone->fStrength * std::cos(a),
                                                              end.y + bone->fStrength * std::sin(a))));
                }
                for (const Segment& side : Around(circle))
                    lines.push_back(side);
            }
            break;
        }
        case Mark::kBand:
        case Mark::kShapeToBe:
        case Mark::kStroke:
        case Mark::kHeldPoint: {
            const char* tool = row.mark == Mark::kBand        ? "RV_SelectPoints"
                               : row.mark == Mark::kShapeToBe ? "RV_DrawRectangle"
                               : row.mark == Mark::kStroke    ? "RV_Freehand"
                                                              : "RV_AddPoint";
            Use(tool);
            fView->DrawMe();
            before = Shown();
            fBackend.MouseDown(fWnd, kPress, 1, 0);
            for (int k = 1; k <= 8; ++k)
                fBackend.MouseMove(fWnd,
                                   RV_Point(kPress.x + (kHeld.x - kPress.x) * k / 8,
                                            kPress.y + (kHeld.y - kPress.y) * k / 8),
                                   0);
            shown = Shown();
            EXPECT_EQ(Mesh()->GetNumPoints(), 0);
            const RV_Vector2 press = LayerFromView(Pixel(kPress));
            const RV_Vector2 held = LayerFromView(Pixel(kHeld));
            if (row.mark == Mark::kStroke) {
                lines = {{Pixel(kPress), Pixel(kHeld)}};
            } else if (row.mark == Mark::kHeldPoint) {
                lines = {{Pixel(kHeld), Pixel(kHeld)}};
            } else {
                lines = Around(LayerBox(press, held));
                if (row.mark == Mark::kShapeToBe)
                    filled = LayerBox(press, held);
            }
            break;
        }
    }
    ExpectMarksOn(before, shown, lines, filled);
    if (!filled.empty()) {
        const RV_Vector2 mid = Pixel(RV_Point((kPress.x + kHeld.x) / 2, (kPress.y + kHeld.y) / 2));
        EXPECT_NE(shown.At(static_cast<int>(mid.x), static_cast<int>(mid.y)),
                  before.At(static_cast<int>(mid.x), static_cast<int>(mid.y)));
    }
    fBackend.MouseUp(fWnd, kHeld, 1, 0);
    EXPECT_EQ(Console(), "");
}

constexpr Placement kUntransformed{"Untransformed", 0.0f, 0.0f, 0.0f, 1.0f};
constexpr Placement kMoved{"Moved", 0.35f, -0.2f, 0.0f, 1.0f};
constexpr Placement kTurnedAndScaled{"TurnedAndScaled", 0.1f, 0.15f, 0.45f, 1.3f};

INSTANTIATE_TEST_SUITE_P(
    Marks, ToolOverlayTest,
    ::testing::Values(
        Row{"SelectionBox", Mark::kSelectionBox, kUntransformed},
        Row{"SelectionBox", Mark::kSelectionBox, kMoved},
        Row{"SelectionBox", Mark::kSelectionBox, kTurnedAndScaled}, Row{"Band", Mark::kBand, kUntransformed},
        Row{"Band", Mark::kBand, kMoved}, Row{"Band", Mark::kBand, kTurnedAndScaled},
        Row{"ShapeToBe", Mark::kShapeToBe, kUntransformed}, Row{"ShapeToBe", Mark::kShapeToBe, kMoved},
        Row{"Stroke", Mark::kStroke, kUntransformed}, Row{"Stroke", Mark::kStroke, kMoved},
        Row{"Stroke", Mark::kStroke, kTurnedAndScaled}, Row{"HeldPoint", Mark::kHeldPoint, kUntransformed},
        Row{"HeldPoint", Mark::kHeldPoint, kMoved}, Row{"Strength", Mark::kStrength, kUntransformed},
        Row{"Strength", Mark::kStrength, kMoved}, Row{"Strength", Mark::kStrength, kTurnedAndScaled}),
    [](const ::testing::TestParamInfo<Row>& info) {
        return std::string(info.param.name) + "On" + info.param.layer.name;
    });

// A filled, outlined square standing on a corner, its four points the corners.
void AddDiamond(M_Mesh* mesh, RV_Vector2 centre, float r)
{
    const int first = mesh->GetNumCurves();
    M_Curve* curve = mesh->AddCurve();
    const RV_Vector2 corners[4] = {RV_Vector2(centre.x + r, centre.y), RV_Vector2(centre.x, centre.y + r),
                                   RV_Vector2(centre.x - r, centre.y), RV_Vector2(centre.x, centre.y - r)};
    for (int k = 0; k < 4; ++k) {
        curve->AddPoint(mesh->NewPoint(corners[k], 0), k, 0);
        curve->SetCurvature(k, 0.0f, 0);
    }
    curve->fClosed = true;
    auto* shape = new M_Shape(0);
    for (int k = 0; k < 4; ++k)
        shape->AddEdge(first, k, 0);
    shape->fHasFill = true;
    shape->fHasOutline = true;
    shape->SetCurFrame(0);
    mesh->AddShape(shape);
}

// A held drag of one square's points on a moved layer redraws in part: after every move the window
// shows round the square what a view drawing everything from nothing shows, the box where the
// points are now and none left where they were. (Elsewhere the two may differ by a few outline
// pixels of the squares that stay, whatever the tool draws.)
using ToolOverlayDragTest = ShippedToolsTest;

TEST_F(ToolOverlayDragTest, ADragOfTheSelectionOnAMovedLayerLeavesNoBoxBehind)
{
    for (const RV_Vector2& centre :
         {RV_Vector2(-0.2f, 0.1f), RV_Vector2(-0.6f, -0.5f), RV_Vector2(-0.7f, 0.6f)})
        AddDiamond(Mesh(), centre, 0.2f);
    OpenView();
    fLayer->fTranslation.SetValue(0, RV_Vector3(0.0f, 0.0f, 0.0f));
    fLayer->fTranslation.SetValue(24, RV_Vector3(0.75f, -0.5f, 0.0f));
    fDoc->SetCurFrame(kFrame);
    const RV_Vector3 t = fLayer->fTranslation.GetValue(kFrame);
    ASSERT_GT(std::hypot(t.x, t.y), 0.2f);
    Mesh()->SelectNone();
    for (int i = 0; i < 4; ++i)
        Mesh()->GetPoint(i)->fSelected = true;
    Use("RV_TranslatePoints");
    fView->DrawMe();
    // Pressed on the first rectangle's corner where the moved layer shows it.
    const RV_Vector2 corner = Mesh()->GetPoint(0)->fPos;
    RV_Point at(static_cast<int>(std::lround(240.0f + 240.0f * (corner.x + t.x))),
                static_cast<int>(std::lround(240.0f - 240.0f * (corner.y + t.y))));
    // The square's pixels at the press (x 234 ... 330, y 228 ... 324) and where the moves take it.
    const RV_Rect kRoundTheSquare(230, 224, 364, 358);
    fBackend.MouseDown(fWnd, at, 1, 0);
    const int parts = fView->PartDraws();
    for (const RV_Point& move : {RV_Point(15, 0), RV_Point(15, 15), RV_Point(-30, 15), RV_Point(0, -15)}) {
        at = RV_Point(at.x + move.x, at.y + move.y);
        fBackend.MouseMove(fWnd, at, 0);
        EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get(), kRoundTheSquare), 0) << at.x << " " << at.y;
    }
    EXPECT_GE(fView->PartDraws() - parts, 3);
    fBackend.MouseUp(fWnd, at, 1, 0);
    EXPECT_EQ(Console(), "");
}

// A pan with the selection's box over the view's edge on a moved layer: what comes into view
// is drawn with its part of the box, as a whole draw at the same offset shows it (the layer
// unmoved would put the box far from every edge).
TEST_F(ToolOverlayDragTest, APanDrawsTheBoxOfAMovedLayerIntoWhatComesIntoView)
{
    AddDiamond(Mesh(), RV_Vector2(0.55f, 0.3f), 0.2f);
    Mesh()->SelectAll();
    fLayer->fTranslation.SetValue(0, RV_Vector3(0.0f, 0.0f, 0.0f));
    fLayer->fTranslation.SetValue(24, RV_Vector3(0.75f, -0.5f, 0.0f));
    fDoc->SetCurFrame(kFrame);
    OpenView();
    Use("RV_TranslatePoints");
    fView->DrawMe();
    RV_Wnd* panned = fWnd;
    auto* whole = new QuroView(RV_Rect(0, 0, 479, 479), fDoc.get(), 0, false);
    Host(whole, RV_Rect(700, 100, 1179, 579));
    RV_Wnd* wholeWnd = fWnd;
    fWnd = panned;
    whole->InitBackground();
    whole->SetCurTool(Tool("RV_TranslatePoints"));
    // The right strip a pan to the left draws again, which the box's top and bottom sides cross.
    const RV_Rect strip(440, 0, 479, 479);
    RV_Point at(240, 240);
    fBackend.MouseDown(fWnd, at, 2, 0);
    const int parts = fView->PartDraws();
    for (int k = 0; k < 3; ++k) {
        at = RV_Point(at.x - 10, at.y);
        fBackend.MouseMove(fWnd, at, 0);
        whole->SetViewZoom(fView->ViewZoom());
        whole->SetViewOffset(fView->ViewOffset().x, fView->ViewOffset().y);
        whole->DrawMe();
        EXPECT_EQ(Shown().Changed(ShownIn(wholeWnd), strip), 0) << "move " << k;
    }
    EXPECT_EQ(fView->PartDraws() - parts, 3);
    fBackend.MouseUp(fWnd, at, 2, 0);
    EXPECT_EQ(Console(), "");
}

}  // namespace
