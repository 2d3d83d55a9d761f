// Navigation of the editing view: the pan, zoom, rotate and orbit drags (points in view pixels), the
// zoom steps, fitting the view, the outside 3D view and its glyph of the document camera.
#include "src/quroview.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_matrix.h"
#include "src/scripting/rv_pkg_quro.h"

#include <algorithm>
#include <cmath>

namespace {

// Added to the camera's turn about y, so the glyph, which is drawn along local x, lies along the z
// axis when pan and tilt are zero.
constexpr float kQuarterTurn = RV_Math::kPi / 2.0f;
// Depth range of the glyph's projection (world units).
constexpr float kNear3DClip = 1.0f;
constexpr float kFar3DClip = 2.0f;

// Accepts the corners in either order: (50,10) and (20,40) give 20, 10, 50, 40. ZoomMoved relies
// on left <= right to tell a drawn box from the empty one that ZoomUp leaves.
RV_Rect Normalized(RV_Point a, RV_Point b)
{
    return RV_Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pan
// ---------------------------------------------------------------------------------------------

void QuroView::PanDown(RV_Point pt)
{
    // The drags share fDragStart, fDragLast and fDragValues, so a press must fill the slots its
    // own moves read. Pan keeps the offset in 0 and 1, zoom and rotate use 2, and orbit uses 0 to
    // 2 for its two angles and the distance.
    fDragStart = fDragLast = pt;
    const RV_Vector2 offset = fGraphics.ViewOffset();
    fDragValues[0] = offset.x;
    fDragValues[1] = offset.y;
}

// The world point under the press stays under the pointer. Both ends go through the same transform,
// so the difference does not depend on the offset it holds.
void QuroView::PanMoved(RV_Point pt)
{
    fDragLast = pt;
    RV_Vector2 start;
    RV_Vector2 last;
    fGraphics.ScreenToWorld(fDragStart, start);
    fGraphics.ScreenToWorld(fDragLast, last);
    // Adds the whole drag to the offset saved at the press, not to the current one, so repeated
    // moves don't pile up. A saved x of 0.1 with the pointer gone from world 0.2 to 0.5 gives 0.4.
    fGraphics.SetViewOffset(fDragValues[0] + last.x - start.x, fDragValues[1] + last.y - start.y);
    DrawMe();
}

// ---------------------------------------------------------------------------------------------
// Zoom
// ---------------------------------------------------------------------------------------------

void QuroView::ZoomDown(RV_Point pt)
{
    fDragStart = fDragLast = pt;
    fDragValues[2] = fGraphics.ViewZoom();
    // Draws a first band, still just the press point, so the first move has one to take away.
    if (QuroGlobals::ZoomBox && AttachSurface()) {
        fZoomBox = Normalized(fDragStart, fDragLast);
        fPixels.SelectionRect(fZoomBox, false);
        Refresh();
    }
}

// Box: the inverted band is drawn again to take it away, then the new one. Continuous: dragging right
// by the view width multiplies the zoom by 4, left by two thirds of it reaches the 0.01 floor.
void QuroView::ZoomMoved(RV_Point pt)
{
    if (QuroGlobals::ZoomBox) {
        if (!AttachSurface())
            return;
        // After ZoomUp the box is 0, 0, -1, -1, so left exceeds right and there is no band on
        // screen; inverting it here would leave a stray mark.
        if (fZoomBox.left <= fZoomBox.right)
            fPixels.SelectionRect(fZoomBox, false);
        fDragLast = pt;
        fZoomBox = Normalized(fDragStart, fDragLast);
        fPixels.SelectionRect(fZoomBox, false);
        Refresh();
        return;
    }
    fDragLast = pt;
    const float dx = static_cast<float>(fDragLast.x - fDragStart.x);
    // Falls back to the view's own width while the graphics has none, and the minimum of 1 below
    // keeps the division valid.
    const int surfaceWidth = fGraphics.Width() > 0 ? fGraphics.Width() : Shape().x;
    const float w = static_cast<float>(std::max(surfaceWidth, 1));
    // The two slopes meet at factor 1 when dx is 0, so the zoom doesn't jump as the pointer
    // crosses the press point. With w = 800, dx = 400 gives 2.5 and dx = -400 gives 0.25. Further
    // left the factor turns negative, and kMinZoom catches it.
    const float factor = dx > 0.0f ? 1.0f + 3.0f * dx / w : 1.0f + 1.5f * dx / w;
    fGraphics.SetViewZoom(std::max(kMinZoom, fDragValues[2] * factor));
    DrawMe();
}

// The box's centre comes to the view centre and its diagonal spans the view height.
void QuroView::ZoomUp(RV_Point pt)
{
    fZoomBox.Set(0, 0, -1, -1);
    if (!QuroGlobals::ZoomBox)
        return;
    fDragLast = pt;
    RV_Vector2 a;
    RV_Vector2 b;
    // Both corners are converted before the offset or zoom changes, as they were picked under the
    // old view.
    fGraphics.ScreenToWorld(fDragStart, a);
    fGraphics.ScreenToWorld(fDragLast, b);
    fGraphics.SetViewOffset(-(a.x + b.x) * 0.5f, -(a.y + b.y) * 0.5f);
    const float span = (b - a).Mag();
    // At zoom 1 the view is 2 world units high, so a diagonal of 0.5 gives zoom 4. A click without
    // a drag has span 0 and takes kMaxBoxZoom instead of dividing by zero.
    const float zoom = span > 0.0f ? 2.0f / span : kMaxBoxZoom;
    fGraphics.SetViewZoom(std::clamp(zoom, kMinZoom, kMaxBoxZoom));
}

// Doubles the zoom where ZoomOut halves it, so a step in and a step out cancel. Neither does
// anything while ToolHoldsView is true.
void QuroView::ZoomIn()
{
    if (ToolHoldsView())
        return;
    fGraphics.SetViewZoom(fGraphics.ViewZoom() * 2.0f);
    DrawMe();
}

void QuroView::ZoomOut()
{
    if (ToolHoldsView())
        return;
    fGraphics.SetViewZoom(fGraphics.ViewZoom() * 0.5f);
    DrawMe();
}

// ---------------------------------------------------------------------------------------------
// Rotate
// ---------------------------------------------------------------------------------------------

void QuroView::RotateDown(RV_Point pt)
{
    fDragStart = fDragLast = pt;
    fDragValues[2] = fGraphics.ViewRotation();
}

// The saved rotation accumulates the angle swept about the view centre, unrounded; shift shows the
// nearest multiple of 45 degrees.
void QuroView::RotateMoved(RV_Point pt)
{
    const RV_Vector2 offset = fGraphics.ViewOffset();
    RV_Vector2 a;
    RV_Vector2 b;
    fGraphics.ScreenToWorld(fDragLast, a);
    fGraphics.ScreenToWorld(pt, b);
    // The offset is minus the world point at the view centre, so adding it makes both points
    // relative to that centre, the pivot of the sweep.
    a += offset;
    b += offset;
    fDragLast = pt;
    const float angleA = std::atan2(a.y, a.x);
    const float c = std::cos(-angleA);
    const float s = std::sin(-angleA);
    // Turns b back by a's angle before taking its own, which gives the short signed way round.
    // Going from 170 to -170 degrees yields 20, where subtracting two atan2 results would yield
    // -340.
    const float swept = std::atan2(b.x * s + b.y * c, b.x * c - b.y * s);
    fDragValues[2] += swept;
    // Only this copy is snapped. If the saved angle were rounded too, a slow drag in 5 degree
    // moves would fall back to 0 each time and never reach 45.
    float shown = fDragValues[2];
    if (fModifiers & kShiftModifier) {
        const float step = RV_Math::kPi / 4.0f;
        shown = std::round(shown / step) * step;
    }
    fGraphics.SetViewRotation(shown);
    DrawMe();
}

// ---------------------------------------------------------------------------------------------
// Orbit (outside 3D view)
// ---------------------------------------------------------------------------------------------

void QuroView::OrbitDown(RV_Point pt)
{
    fDragStart = fDragLast = pt;
    if (!fDoc)
        return;
    fDoc->SetCurView(this);
    // Only the press that switches the outside view on resets pan and zoom; later presses keep
    // them.
    if (!fDoc->IsOutsideViewEnabled()) {
        fDoc->EnableOutsideView(true);
        fGraphics.SetViewOffset(0.0f, 0.0f);
        fGraphics.SetViewZoom(1.0f);
        DrawMe();
    }
    RV_Vector3 target;
    // Read after the view is enabled, so the drag starts from the values then in force. The target
    // is not used.
    fDoc->GetOutsideView(&fDragValues[0], &fDragValues[1], &fDragValues[2], &target);
}

// Up and down turn about x (angle1, stopping short of a quarter turn), across about y (angle2); with
// option, up moves the eye away.
void QuroView::OrbitMoved(RV_Point pt)
{
    if (!fDoc)
        return;
    fDoc->SetCurView(this);
    fDragLast = pt;
    const float h = static_cast<float>(std::max(fGraphics.Height() > 0 ? fGraphics.Height() : Shape().y, 1));
    const float w = static_cast<float>(std::max(fGraphics.Width() > 0 ? fGraphics.Width() : Shape().x, 1));
    float angle1 = fDragValues[0];
    float angle2 = fDragValues[1];
    float distance = fDragValues[2];
    if (fModifiers & kOptionModifier) {
        // With distance 4, dragging up half the view height gives 6 and down half gives 2. The
        // angles stay at their press values in this branch, so pressing option in mid-drag brings
        // those back.
        distance = std::max(kMinOrbitDistance,
                            distance + distance * static_cast<float>(fDragStart.y - fDragLast.y) / h);
    } else {
        // The full view height is worth half a turn and the full width a whole one: at h = 600,
        // 150 pixels down takes 45 degrees off angle1. The clamp works on a value computed afresh
        // from the press, so the limit doesn't shift the drag.
        angle1 = std::clamp(angle1 - RV_Math::kPi * static_cast<float>(fDragLast.y - fDragStart.y) / h,
                            -kMaxOrbitAngle, kMaxOrbitAngle);
        angle2 = angle2 - 2.0f * RV_Math::kPi * static_cast<float>(fDragLast.x - fDragStart.x) / w;
    }
    fDoc->SetOutsideView(angle1, angle2, distance);
    // The order in depth depends on the eye, so the sort follows the new angles and distance.
    fDoc->DepthSort();
    DrawMe();
}

void QuroView::SetOutsideView(float angle1, float angle2)
{
    if (!fDoc)
        return;
    fDoc->SetCurView(this);
    fDoc->EnableOutsideView(false);
    fDoc->EnableOutsideView(true);
    fGraphics.SetViewOffset(0.0f, 0.0f);
    fGraphics.SetViewZoom(1.0f);
    float a1 = 0.0f;
    float a2 = 0.0f;
    float distance = 0.0f;
    RV_Vector3 target;
    // Fetches the distance the document holds after the switch off and on, so that only the angles
    // are replaced below.
    fDoc->GetOutsideView(&a1, &a2, &distance, &target);
    fDoc->SetOutsideView(angle1, angle2, distance);
    DrawMe();
}

// ---------------------------------------------------------------------------------------------
// Fitting
// ---------------------------------------------------------------------------------------------

void QuroView::ResetView(int mode)
{
    // Mode 0 fits the selected vector layer's points and mode 1 only its selected points. Other
    // modes, or a layer that isn't a vector layer or has fewer than two points, fit the document
    // frame, 2 units high and 2 * aspect wide.
    if (!fDoc || ToolHoldsView())
        return;
    fDoc->SetCurView(this);
    fDoc->EnableOutsideView(false);
    fGraphics.SetViewRotation(0.0f);
    const float aspect = fDoc->AspectRatio();
    float minX = -aspect;
    float minY = -1.0f;
    float maxX = aspect;
    float maxY = 1.0f;
    MeshLayer* layer = (mode == 0 || mode == 1) ? ScriptInterface::LayerAsVector(fDoc->SelLayer()) : nullptr;
    if (layer && layer->Mesh()->GetNumPoints() >= 2) {
        M_Mesh* mesh = layer->Mesh();
        RV_Matrix worldFromLayer;
        layer->GetFullTransform(fDoc->CurFrame(), &worldFromLayer, fDoc);
        // The bounds start inside out, so the first counted point sets both ends.
        minX = minY = 1000000.0f;
        maxX = maxY = -1000000.0f;
        int counted = 0;
        for (int i = 0; i < mesh->GetNumPoints(); ++i) {
            M_Point* point = mesh->GetPoint(i);
            if (mode == 1 && !point->fSelected)
                continue;
            // A copy is transformed; the mesh keeps its layer coordinates.
            RV_Vector2 p = point->fPos;
            worldFromLayer.Transform(p);
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
            ++counted;
        }
        // One selected point or none has no extent to fit, so the whole layer is fitted instead.
        // The call can't repeat itself, since this branch needs mode 1.
        if (mode == 1 && counted <= 1) {
            ResetView(0);
            return;
        }
    }
    fGraphics.SetViewOffset(-(minX + maxX) * 0.5f, -(minY + maxY) * 0.5f);
    const float hx = (maxX - minX) * 0.5f;
    const float hy = (maxY - minY) * 0.5f;
    const RV_Point size = Shape();
    // The smaller ratio makes both directions fit, and 0.9 leaves a margin. A 1600 by 800 view
    // with hx = 4 and hy = 1 gives 0.9 * min(0.5, 1) = 0.45. Points in a level or upright line
    // have a zero half extent, which can't be divided by, so they get the fixed zoom.
    if (hx != 0.0f && hy != 0.0f && size.y > 0) {
        const float viewAspect = static_cast<float>(size.x) / static_cast<float>(size.y);
        fGraphics.SetViewZoom(std::max(kMinZoom, 0.9f * std::min(viewAspect / hx, 1.0f / hy)));
    } else {
        fGraphics.SetViewZoom(0.9f);
    }
    DrawMe();
}

// ---------------------------------------------------------------------------------------------
// Camera glyph
// ---------------------------------------------------------------------------------------------

// A wedge with a cross bar and an arrow along the camera's local x axis, seen from the outside eye.
void QuroView::DrawCameraGlyph()
{
    fGraphics.Push();
    float angle1 = 0.0f;
    float angle2 = 0.0f;
    float distance = 0.0f;
    RV_Vector3 target;
    fDoc->GetOutsideView(&angle1, &angle2, &distance, &target);
    // The eye starts on the z axis at the orbit distance, turns about x and then y, and only then
    // moves to the target. Adding the target earlier would swing it about the origin too.
    RV_Vector3 eye(0.0f, 0.0f, distance);
    eye.Rotate(0, angle1);
    eye.Rotate(1, angle2);
    eye += target;
    RV_Matrix viewFromWorld;
    viewFromWorld.Perspective(gDefaultFieldOfView, kNear3DClip, kFar3DClip, 1.0f);
    viewFromWorld.Lookat(eye, target);
    fGraphics.ApplyMatrix(viewFromWorld);
    fGraphics.Push();

    const RV_Vector3 track = fDoc->fCameraTrack.value;
    const RV_Vector2 panTilt = fDoc->fCameraPanTilt.value;
    RV_Matrix worldFromCamera;
    worldFromCamera.Translate(track.x, track.y, track.z);
    worldFromCamera.Rotate(1, panTilt.y + kQuarterTurn);
    worldFromCamera.Rotate(2, panTilt.x);
    fGraphics.ApplyMatrix(worldFromCamera);

    fGraphics.SetColor(kCameraColor);
    fGraphics.SetPenWidth(3);
    fGraphics.SetSmoothing(true);
    // Each row is x1, y1, x2, y2: two wedge sides from the tip at x = -0.1, the cross bar just
    // inside its open end, then the arrow's shaft and two barbs.
    static constexpr float kLines[6][4] = {{-0.1f, 0.0f, 0.1f, 0.1f},     {-0.1f, 0.0f, 0.1f, -0.1f},
                                           {0.08f, 0.08f, 0.08f, -0.08f}, {-0.1f, 0.0f, 0.3f, 0.0f},
                                           {0.3f, 0.0f, 0.25f, 0.05f},    {0.3f, 0.0f, 0.25f, -0.05f}};
    for (const auto& line : kLines)
        fGraphics.DrawLine(line[0], line[1], line[2], line[3]);
    fGraphics.SetPenWidth(1);
    fGraphics.SetSmoothing(false);
    fGraphics.Pop();
    fGraphics.Pop();
}
